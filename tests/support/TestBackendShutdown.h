#pragma once

namespace VorixTest {

// Stops the shared test backend, if one was made: the test main calls it after the last test,
// while the application still runs, so no answer is still being written, and no handler still
// runs, when the program's statics go.
void stopSharedBackend();

} // namespace VorixTest
