#pragma once

#include <QList>
#include <QString>

// Where a long markdown reply is cut into pieces that the transcript shows as rows of their own,
// so only the pieces near the viewport are laid out and no reply costs more than a few pieces'
// layout. A piece rendered alone looks as that part of the whole wherever the text allows it:
// most cuts fall between two top-level blocks whose spacing a piece keeps (see `cutPoints`).
namespace MarkdownPieces {

// About one screen of prose: a piece lays out in a few milliseconds.
constexpr qsizetype defaultPieceLength = 6000;

// The positions (ascending, each the start of a line) where the text's pieces after the first
// begin; none for a text shorter than twice `pieceLength`, so a short reply stays one piece.
// Once the piece before it holds at least `pieceLength` characters, a cut is made
// - at a complete line that follows a blank line, is not indented and starts neither a list
//   item, a quote, a table row, HTML, a display formula nor a thematic break, after a block that
//   leaves no space below it (not a heading, rule, table, quote, formula or HTML), so the gap at
//   the cut is the next block's own space above;
// - or between two items of a list that is not indented, where the item before leaves no space
//   below it and, in a numbered list, the item after is numbered as the list would number it.
// Where neither comes before the piece holds `longStretch` characters (twice `pieceLength` when
// negative), a cut is made at the next complete line that is neither blank, indented as code, a
// rule or heading underline, nor part of a table.
// No cut is ever made inside fenced code, "$$" display math, HTML comments or raw HTML blocks.
// A cut depends only on the text before it and its own line, so a reply streamed in gets the
// same cuts as the finished text.
QList<qsizetype> cutPoints(
    const QString& text, qsizetype pieceLength = defaultPieceLength, qsizetype longStretch = -1);

struct Piece
{
    qsizetype from = 0;
    qsizetype to = 0;
    // Markdown that the piece is read with but that shows nothing: the link reference
    // definitions of the whole text that the piece refers to, so that a reference resolves in a
    // piece as it does in the whole text, wherever its definition stands. Empty for most.
    QString context;
};

// The text cut at `cutPoints`, each piece with its context; one piece for a short text.
QList<Piece> pieces(const QString& text, qsizetype pieceLength = defaultPieceLength);

} // namespace MarkdownPieces
