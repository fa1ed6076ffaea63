#pragma once

#include <QString>

class QRandomGenerator;

namespace VorixTest {

// A random assistant reply of at least `length` characters, for property tests: the blocks a
// report has (prose, headings, empty headings, lists, quotes, tables, fences, formulas, comments,
// link references and their definitions), each after a blank line, mixed with long stretches
// that hold no blank line (list items under one item or side by side, setext headings, blocks of
// every kind one after another; up to 80 units, fewer in a short reply). One reply in four has
// CRLF line ends.
QString randomMarkdownReply(QRandomGenerator& random, qsizetype length);

} // namespace VorixTest
