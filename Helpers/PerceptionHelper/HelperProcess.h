#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace Perception {

class X11Desktop;

// The program: reads one request from standard input, writes one reply line to standard output,
// returns the exit status (always 0). `captureLimitMs` is how long a screen capture may take
// (nothing for the program's own limit); the run answers within that time of the X server's
// last answer also when the server stops answering it. A limit longer than the tree's own gives
// the reading of the accessibility tree as long. `prepare` sees the desktop before the run
// starts (a test build of the program sets its checkpoints there).
int runHelperProcess(int argc, char** argv, std::optional<qint64> captureLimitMs = std::nullopt,
    const std::function<void(X11Desktop&)>& prepare = nullptr);

} // namespace Perception
