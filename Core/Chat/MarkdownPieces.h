#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>

namespace VorixMarkdown {
struct ParsedMarkdown;
struct ParseControl;
}

// A long markdown reply cut into pieces that the transcript shows as rows of their own, so only
// the pieces near the viewport are laid out and no reply costs more than a few pieces' layout.
// The reply is parsed once, whole, as the transcript shows it (its comments taken out), and its
// blocks are dealt out to the pieces in order: a piece holds whole blocks, and a block too big
// for one (a list, a list item, a quote, a code block) is cut between its items, its blocks or
// its lines, each piece holding its part of it. Drawn one under the other, the pieces are the
// whole reply: each knows what stands above it, and what of a block cut inside it is above and
// below (see VorixMarkdown::Block::continued).
namespace MarkdownPieces {

// About one screen of prose: a piece lays out in a few milliseconds.
constexpr qsizetype defaultPieceLength = 6000;

struct Piece
{
    // The stretch of the text the piece shows. Joined, the stretches are the whole text; a
    // stretch starts where the text's lines show its first block starts.
    qsizetype from = 0;
    qsizetype to = 0;
    // What the piece shows: its part of the parsed reply, packed (VorixMarkdown::pack); a reply
    // of megabytes keeps thousands of pieces, each unpacked only when it is shown.
    QByteArray packed;
    // Shown as written, not parsed: a stretch not parsed yet (see `lines`), or a text the parser
    // gave up on.
    bool plain = false;
    // How many lines the stretch holds (-1: not counted), for a height to show until it is laid
    // out.
    int lines = -1;
    bool operator==(const Piece&) const = default;
    // The piece's part of the parsed reply, unpacked; none for a piece shown as written.
    std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed() const;
};

// What parsing and laying out the text as one document costs, in characters of prose, as read in
// one quick pass: its length, and for a text shorter than two pieces its lines and emoji too
// (a line may start a block, and a block or an emoji costs the parser and the layout far more
// than a character), counted until the estimate reaches two pieces.
qsizetype costEstimate(QStringView text, qsizetype pieceLength = defaultPieceLength);
// Whether the text is cut into pieces, off the GUI thread: its estimate passes two pieces.
inline bool cutIntoPieces(QStringView text, qsizetype pieceLength = defaultPieceLength)
{
    return pieceLength > 0 && costEstimate(text, pieceLength) >= 2 * pieceLength;
}

// The text parsed and cut into pieces of about `pieceLength` characters' worth of layout each;
// one piece for a text not cut into pieces (`cutIntoPieces`). Pure work on the text, for any
// thread: a reply of megabytes takes a good part of a second, so the transcript runs it on a
// worker (MarkdownPieceWorker), which may stop it through `control` (the pieces are then one,
// shown as written).
QList<Piece> pieces(const QString& text, qsizetype pieceLength = defaultPieceLength,
    VorixMarkdown::ParseControl* control = nullptr);

// The code a piece goes on with, when it starts with the rest of a code block cut between pieces:
// that part of the code, and whether the block goes on in the next piece. None for any other.
std::optional<std::pair<QString, bool>> codeGoingOn(const QByteArray& packed);

// The text cut at the starts of lines about every `pieceLength` characters within twelve times
// that of its end, and every four times that before, not parsed: how a long reply shows until
// its pieces are made; a line longer than a piece is cut inside, between graphemes. Costs a few
// searches a piece, and reads only the pages of the text it cuts in.
QList<Piece> lines(const QString& text, qsizetype pieceLength = defaultPieceLength);

} // namespace MarkdownPieces
