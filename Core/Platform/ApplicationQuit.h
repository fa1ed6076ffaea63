#pragma once

// The one orderly quit of the application, whatever asked for it (the desktop's signals, the Quit
// shortcut, the window's close while a sheet is open): every event loop ends, nested ones too, and
// the quit-time saves run on aboutToQuit as the main loop returns. Windows are not asked to close
// first, as QCoreApplication::quit() would: a sheet that refuses to be closed by anything but its
// own buttons (one waiting for its answer) would otherwise keep the application running.
namespace ApplicationQuit {

void now();

} // namespace ApplicationQuit
