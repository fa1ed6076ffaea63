#pragma once

#include <chrono>

namespace Vorix::ProcessEnd {

// Ends the process once the application has closed (its windows, its event loop and the
// quit-time saves behind them), without waiting for work still running on the background pool.
//
// That work (an answer being parsed, a folder being measured) is of no use once the application
// has closed, and a large answer's parsing can take seconds: waiting for it kept a logout or a
// shutdown waiting. The usual teardown of the process's static objects would wait for the pool,
// or destroy what its threads still use, so while such work runs the process ends at once
// instead (std::quick_exit), after what must reach the disk has been written: whatever keeps
// such data registers its own flush with std::at_quick_exit (the settings, the pending-send
// files). Returns `status` when nothing runs on the pool, for main to return as usual; otherwise
// never returns, and the process ends with `status`.
int leave(int status);

// Ends the process now, from any thread, whatever the others are doing: the flushes registered
// with std::at_quick_exit run (what other threads keep in memory and must reach the disk), for
// `flushBound` at most, and the process ends with `status` without any teardown. Every file the
// application writes is written beside its target and renamed over it, so a write cut short
// leaves the last whole file, never part of one. The first caller ends the process; a caller
// after it (leave() included) waits for that end.
//
// Invariant: the GUI thread may be in the middle of a step while the flushes run, so a flush
// reads only what every change takes a lock for (the settings' values) or copies handed over
// to it (the pending-send records): it writes a state the data was in, never one torn between
// two changes.
[[noreturn]] void endNow(int status, std::chrono::milliseconds flushBound);

} // namespace Vorix::ProcessEnd
