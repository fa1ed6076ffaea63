#pragma once

namespace VorixTest {

// Older history before the main session's own turns, set before the demo routes are installed
// (--main-history: a long session to open, for measuring memory and speed).
void setDemoMainHistory(int messages);

} // namespace VorixTest
