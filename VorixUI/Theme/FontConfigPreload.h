#pragma once

#include "Support/StartupThread.h"

// Loads the desktop's font configuration (fontconfig's files and font caches, tens of
// milliseconds) on a thread of its own while the application object is being built, instead of
// at the first font the interface asks for. Start it first thing in main(), before the
// QApplication; wait() before anything asks for a font (the font pick in applyAppearance).
// Waiting is needed: two threads loading the configuration at once would each load it.
class FontConfigPreload
{
public:
    FontConfigPreload();

    // Returns once the configuration is loaded (at once on later calls).
    void wait() { m_loader.wait(); }

private:
    StartupThread m_loader;
};
