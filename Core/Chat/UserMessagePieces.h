#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A user's long message, held as the composer holds a long paragraph: the transcript shows it as
// several rows ("pieces"), each a bounded stretch of its text, so that only the pieces near the
// viewport are laid out and no message costs the window more than a few pieces' layout, whatever
// its length or shape (a megabyte pasted without a space or line break lays out in time that
// grows with the square of its longest run, held whole). Paragraphs stay whole in a piece up to
// two pieces' length; a longer one is cut after a space near each piece's length, else between
// two graphemes, as the composer cuts it. Joined, the pieces are the whole text.
namespace UserMessagePieces {

// A piece's length, as the composer's.
inline constexpr qsizetype pieceLength = 4096;

// Where `text` (a message as shown) is cut between its pieces, ascending: each the start of a
// piece after the first. None for a text of at most two pieces' length, shown whole. Reads only
// the text around each cut.
QList<qsizetype> cuts(QStringView text);

// A message's text as shown (its body without comments) and its cuts, for a body too long for one
// row; the last few asked for are kept, so that the rows of a session built again at every delta
// of a reply cut them once.
struct Cut
{
    QString shown;
    QList<qsizetype> cuts;
};
Cut cut(const QString& messageID, const QString& body);

} // namespace UserMessagePieces
