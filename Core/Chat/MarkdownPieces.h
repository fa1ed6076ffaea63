#pragma once

#include <QList>
#include <QString>

// Where a long markdown reply is cut into pieces that the transcript shows as rows of their own,
// so only the pieces near the viewport are laid out. A piece rendered alone looks exactly as that
// part of the whole: cuts fall only between two top-level blocks whose spacing a piece keeps
// (see `cutPoints`).
namespace MarkdownPieces {

// About one screen of prose: a piece lays out in a few milliseconds.
constexpr qsizetype defaultPieceLength = 6000;

// The positions (ascending, each the start of a line) where the text's pieces after the first
// begin; none for a text shorter than twice `pieceLength`, so a short reply stays one piece.
// A cut is made only
// - at a complete line that follows a blank line, is not indented and starts neither a list
//   item, a quote, a table row, HTML, a display formula nor a thematic break,
// - outside fenced code, "$$" display math and HTML comments or raw blocks,
// - after a block that leaves no space below it (not a heading, rule, table, quote, formula or
//   HTML), so the gap at the cut is the next block's own space above,
// - once the piece before it holds at least `pieceLength` characters,
// and never in a text that holds a link reference or footnote definition, which may give meaning
// to text in another piece. Apart from that last rule and the length threshold, a cut depends
// only on the text before it and its own line, so a reply streamed in gets the same cuts as the
// finished text.
QList<qsizetype> cutPoints(const QString& text, qsizetype pieceLength = defaultPieceLength);

} // namespace MarkdownPieces
