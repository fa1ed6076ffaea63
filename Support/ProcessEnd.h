#pragma once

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

} // namespace Vorix::ProcessEnd
