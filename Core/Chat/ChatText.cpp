/*
 * Steps through grapheme boundaries and cuts at the one that completes the count; a count of zero
 * or less gives an empty string.
 */
#include "ChatText.h"

#include <QTextBoundaryFinder>

namespace ChatText {

QString leadingCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace ChatText
