#pragma once

#include "Support/StartupThread.h"

// Fills Qt's font database (every installed font registered from the font configuration, a few
// milliseconds) on a thread of its own while the window is being built, instead of at the first
// font a widget measures. Qt's database locks itself, so a font asked for meanwhile waits for it.
// Start it once the QApplication exists and the font configuration is loaded
// (FontConfigPreload::wait); it is joined when it goes, so declare it after the QApplication.
class FontDatabasePreload
{
public:
    FontDatabasePreload();

private:
    StartupThread m_filler;
};
