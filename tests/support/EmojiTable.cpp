/*
 * Builds markdown text full of emoji, as a table or as paragraphs, with the shape deciding header,
 * separators and row lengths. One loop walks a code point range and gathers cells into a pending
 * row, and a lambda writes that row out and empties it. Output depends only on the arguments and
 * on ICU's emoji data.
 */
#include "EmojiTable.h"

#include <QStringList>

#include <unicode/uchar.h>

namespace VorixTest {

const QList<std::pair<EmojiTableShape, const char*>>& emojiTableShapes()
{
    static const QList<std::pair<EmojiTableShape, const char*>> shapes {
        { EmojiTableShape::spaced, "spaced" },
        { EmojiTableShape::unspaced, "unspaced" },
        { EmojiTableShape::aligned, "aligned" },
        { EmojiTableShape::escapedPipes, "escaped_pipes" },
        { EmojiTableShape::ragged, "ragged" },
        { EmojiTableShape::paragraphs, "paragraphs" },
    };
    return shapes;
}

QString emojiTable(int cells, EmojiTableShape shape)
{
    constexpr int columns = 10;
    const bool spaced = shape != EmojiTableShape::unspaced;
    QString body;
    if (shape != EmojiTableShape::paragraphs) {
        QStringList header;
        QStringList delimiter;
        for (int c = 0; c < columns; ++c) {
            header.append(QStringLiteral("c"));
            // Alignment cycles by column: 0, 3, 6 and 9 are left, 1, 4 and 7 centred, 2, 5 and 8
            // right.
            delimiter.append(shape == EmojiTableShape::aligned
                    ? QString::fromLatin1(c % 3 == 0 ? ":--"
                            : c % 3 == 1             ? ":-:"
                                                     : "--:")
                    : QStringLiteral("---"));
        }
        body = QStringLiteral("|%1|\n|%2|\n").arg(header.join(u'|'), delimiter.join(u'|'));
    }
    QStringList row;
    int count = 0;
    int rowIndex = 0;
    const auto endRow = [&] {
        // The call after the loop finds nothing pending when the last row was full, as with 30
        // cells in tens; without this check it would add a blank row.
        if (row.isEmpty())
            return;
        if (shape == EmojiTableShape::paragraphs) {
            body += row.join(QString()) + QStringLiteral("\n\n");
        } else {
            const QString pipe = spaced ? QStringLiteral(" | ") : QStringLiteral("|");
            body += (spaced ? QStringLiteral("| ") : QStringLiteral("|")) + row.join(pipe)
                + (spaced ? QStringLiteral(" |\n") : QStringLiteral("|\n"));
        }
        row.clear();
        ++rowIndex;
    };
    for (char32_t c = 0x1F300; c < 0x1FAFF && count < cells; ++c) {
        if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION))
            continue;
        QString cell = QString::fromUcs4(&c, 1);
        if (shape == EmojiTableShape::escapedPipes)
            cell += QStringLiteral("\\|");
        row.append(cell);
        ++count;
        // Ragged lengths run 7, 12, 10, 8, 13, 11, 9 and then repeat, so rows fall both short of
        // and beyond the ten header columns.
        const int rowLength = shape == EmojiTableShape::ragged ? 7 + (rowIndex * 5) % 7 : columns;
        if (row.size() == rowLength)
            endRow();
    }
    endRow();
    return body;
}

} // namespace VorixTest
