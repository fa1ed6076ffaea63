#pragma once

#include <QList>
#include <QString>

// Where a long markdown reply is cut into pieces that the transcript shows as rows of their own,
// so only the pieces near the viewport are laid out and no reply costs more than a few pieces'
// layout. Each piece, rendered alone, looks as that part of the whole: a cut falls only where the
// parsed reply starts a block (see VorixMarkdown::outline), so joined, the pieces are the whole.
namespace MarkdownPieces {

// About one screen of prose: a piece lays out in a few milliseconds.
constexpr qsizetype defaultPieceLength = 6000;

// The positions (ascending, each the start of a line) where the text's pieces after the first
// begin; none for a text shorter than twice `pieceLength`, so a short reply stays one piece. A cut
// is made at the first start of a top-level block or of a list item (see VorixMarkdown::outline)
// once the piece before it holds at least `pieceLength` characters, in the text as the
// transcript parses it: each "<!--" up to the first "-->" after it taken out. A cut depends only
// on the text before it and its own line, so a reply streamed in gets the same cuts as the
// finished text; but for a "<!--" that a later "-->" closes, and a list cut as tight that more
// items turn loose: the cuts after them are then made again.
// A reply that grows is examined again only from its last cut: the last few texts cut are kept.
QList<qsizetype> cutPoints(const QString& text, qsizetype pieceLength = defaultPieceLength);

// The same, the text examined from its start, not as the growth of one cut before: what
// `cutPoints` gives a text it did not see grow. Keeps nothing.
QList<qsizetype> cutPointsOfWhole(
    const QString& text, qsizetype pieceLength = defaultPieceLength);

struct Piece
{
    qsizetype from = 0;
    qsizetype to = 0;
    // Markdown that the piece is read with but that shows nothing: the link reference
    // definitions of the whole text that the piece refers to, so that a reference resolves in a
    // piece as it does in the whole text, wherever its definition stands; and for a piece that
    // starts inside list items, those items opened again without their text. Empty for most.
    QString context;
};

// The text cut at `cutPoints`, each piece with its context; one piece for a short text.
QList<Piece> pieces(const QString& text, qsizetype pieceLength = defaultPieceLength);

} // namespace MarkdownPieces
