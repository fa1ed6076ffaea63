#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace VorixTest {

// The shapes a table of emoji is written in: every table shape a markdown parser accepts, and the
// same emoji as paragraphs.
enum class EmojiTableShape { spaced, unspaced, aligned, escapedPipes, ragged, paragraphs };

// Each shape with its name.
const QList<std::pair<EmojiTableShape, const char*>>& emojiTableShapes();

// `cells` emoji of their own (the emoji with emoji presentation, in code point order; there are
// fewer than 1,200 of them) in ten columns under a header row, written in `shape`: "| 😀 | 😁 |",
// "|😀|😁|", with alignment colons in the delimiter row, with an escaped bar after the emoji of
// every cell, in rows of seven to thirteen cells, or as paragraphs of ten emoji each. The tests
// and the chat view benchmark share it.
QString emojiTable(int cells, EmojiTableShape shape = EmojiTableShape::spaced);

} // namespace VorixTest
