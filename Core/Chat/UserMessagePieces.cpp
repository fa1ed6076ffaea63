#include "UserMessagePieces.h"

#include "Core/Markdown/GraphemeCut.h"
#include "Core/Markdown/MarkdownSource.h"

#include <QHash>

#include <mutex>

namespace UserMessagePieces {

QList<qsizetype> cuts(QStringView text)
{
    QList<qsizetype> out;
    qsizetype from = 0;
    while (text.size() - from > 2 * pieceLength) {
        const qsizetype at = from + pieceLength;
        qsizetype cut = -1;
        // Whole paragraphs, when the one at the piece's length ends within another piece.
        if (const qsizetype end = text.mid(at, pieceLength).indexOf(u'\n'); end >= 0) {
            cut = at + end + 1;
        } else if (const qsizetype start
                   = text.mid(from + pieceLength / 2, pieceLength / 2).lastIndexOf(u'\n');
                   start >= 0) {
            // A long paragraph starts in the piece: it starts the next.
            cut = from + pieceLength / 2 + start + 1;
        } else {
            // Inside a long paragraph: after a space near the piece's length, else between
            // graphemes.
            for (qsizetype k = at; k > at - 512 && cut < 0; --k)
                if (text[k - 1].isSpace())
                    cut = k;
            cut = GraphemeCut::before(text, cut < 0 ? at : cut, from);
        }
        out.append(cut);
        from = cut;
    }
    return out;
}

Cut cut(const QString& messageID, const QString& body)
{
    struct Kept
    {
        QString body;
        Cut cut;
    };
    static std::mutex mutex;
    static QHash<QString, Kept> kept;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = kept.constFind(messageID); found != kept.cend()
            && found->body.size() == body.size()
            && (found->body.constData() == body.constData() || found->body == body))
            return found->cut;
    }
    Cut made;
    made.shown = VorixMarkdown::withoutComments(body);
    made.cuts = cuts(made.shown);
    const std::lock_guard lock(mutex);
    // A handful: the long messages of the sessions open lately.
    if (kept.size() >= 16)
        kept.clear();
    kept.insert(messageID, Kept { body, made });
    return made;
}

} // namespace UserMessagePieces
