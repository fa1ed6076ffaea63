#pragma once

#include <functional>

namespace Perception {

class X11Desktop;
struct HelperEnvironment;

// The program: reads one request from standard input, writes one reply line to standard output,
// returns the exit status (always 0). `prepare` sees the desktop and the run's environment
// before the run starts (a test build of the program sets its checkpoint and time limit there).
int runHelperProcess(int argc, char** argv,
    const std::function<void(X11Desktop&, HelperEnvironment&)>& prepare = nullptr);

} // namespace Perception
