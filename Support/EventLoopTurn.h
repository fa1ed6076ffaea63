#pragma once

namespace Vorix {

// How much of the current turn of a thread's event loop the thread has spent: the processor time
// it has used since its event loop last went to wait for events or came back from waiting. Work
// put off to idle time (emoji measured in slices, rows laid out out of view) looks at it, so
// that it never stacks onto a turn that already held the thread: a turn that laid out a long
// reply and then measured emoji for a frame's worth would hold input for both.
//
// Processor time, not the wall clock: the wait for events takes none, and a busy machine taking
// the processor away does not count as the thread's own work.
namespace EventLoopTurn {

// Starts following the calling thread's turns (again calls do nothing): called where idle work
// is set up, so that its first turn is known from its start.
void follow();

// Milliseconds of processor time the calling thread has spent in this turn. Until the thread is
// followed and its event loop turned once, counted from the first call.
double spentMilliseconds();

// Whether idle work should wait for a turn of its own: this one has already spent `busy`
// milliseconds on other work. Work that waited `waited` times in a row (the caller counts) goes
// on all the same, so that it gets done under constant load.
bool shouldWait(double busy, int waited);

} // namespace EventLoopTurn

} // namespace Vorix
