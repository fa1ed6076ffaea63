#pragma once

namespace VorixTest {

// The backend requests this process has handed to Qt and that Qt has not finished yet: on their
// way to a backend, waiting there, or with their answer coming back. Counted on the network
// thread behind every request started before the call, so one started just before is counted.
// A backend's log holds every request once none is on its way; while writes are held at a
// backend, it holds every write once as many writes are on their way as are held there.
int requestsOnTheirWay();
// Those of them that are writes (any method but GET and HEAD).
int writesOnTheirWay();

} // namespace VorixTest
