#pragma once

#include <QString>

namespace VorixTest {

// A realistic long assistant reply: a table, then sections of prose with inline styles, links
// and formulas, lists, a code block every third section and a display formula every fourth,
// repeated to about `bytes` bytes of UTF-8. The benchmarks, the tests and the demo share it.
QString longMarkdownReply(int bytes);

} // namespace VorixTest
