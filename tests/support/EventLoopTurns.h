#pragma once

#include <functional>

// Waits that stand for "then nothing more happened": each waits for a mark that must come after
// what it waits out, never for a fixed time, so a check made afterwards means the same on a busy
// machine as on a quiet one. GUI thread only.
namespace VorixTest {

// Runs the event loop until what was posted before the call (queued calls, deferred deletions)
// has run, and what that posted in turn: the work a widget leaves to "the next turns of the
// event loop". Whether it got there (within a minute).
[[nodiscard]] bool runPostedWork();

// Runs the event loop until Qt's animation clock, which drives every animation of the program,
// has moved on by `ms` and delivered its frames: an animation still running would have shown it.
// Whether it got there (within a minute).
[[nodiscard]] bool runAnimationFrames(int ms);

// One turn of the event loop in which `work` comes, as a posted call, and every timer due by
// then fires, those `work` started included: a turn of a busy application, where some timer is
// always due. What ran in it ran in one turn.
void runTurnWith(const std::function<void()>& work);

// Holds the thread for `ms` milliseconds of its own processor time (however busy the machine):
// the work of a turn that took that long.
void holdTheThread(double ms);

} // namespace VorixTest
