#include "LineClamp.h"

#include "EmojiLineText.h"
#include "ScriptFontCover.h"

#include "Support/IsolatedText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

const QChar clampEllipsis(0x2026);

// A line as drawn: without the spaces and the line break it ends with.
QString clampLineText(const QString& shown, qsizetype start, qsizetype length)
{
    qsizetype end = start + length;
    while (
        end > start && (shown.at(end - 1).isSpace() || shown.at(end - 1) == QChar::LineSeparator))
        --end;
    return shown.mid(start, end - start);
}

// No line holds more than this many characters, so the lines never need more of the text: how
// much of it `maxLines` lines read, cut between the halves of no surrogate pair.
qsizetype clampRead(const QString& text, int maxLines)
{
    qsizetype read = std::min<qsizetype>(
        text.size(), qsizetype(std::max(1, maxLines)) * Vorix::IsolatedText::lineLength);
    if (read < text.size() && read > 0 && text.at(read).isLowSurrogate())
        --read;
    return read;
}

// The first `read` characters as a label draws text: a line break breaks the line; a carriage
// return and a tab are spaces.
QString clampShown(const QString& text, qsizetype read)
{
    QString shown = text.left(read);
    for (QChar& c : shown) {
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    return shown;
}

} // namespace

namespace LineClamp {

Lines lines(const QFont& font, const QString& text, qreal width, int maxLines)
{
    maxLines = std::max(1, maxLines);
    const qsizetype read = clampRead(text, maxLines);
    const QString shown = clampShown(text, read);

    QTextLayout layout(shown, font);
    ScriptFontCover::cover(layout);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<qsizetype, qsizetype>> taken;
    Lines result;
    const qreal leading = QFontMetricsF(font).leading();
    qreal bottom = -leading;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(0, width));
        taken.append({ line.textStart(), line.textLength() });
        // As a label places its lines: each on a whole pixel, the leading above it.
        const qreal top = std::ceil(bottom + leading);
        result.tops.append(top);
        result.baselines.append(top + line.ascent());
        bottom = top + line.ascent() + line.descent();
        result.bottoms.append(bottom);
    }
    layout.endLayout();

    if (taken.isEmpty()) {
        const QFontMetricsF metrics(font);
        result.lines.append(QString());
        result.tops.append(0);
        result.baselines.append(metrics.ascent());
        result.bottoms.append(metrics.ascent() + metrics.descent());
        return result;
    }
    const qsizetype end = taken.last().first + taken.last().second;
    result.cut = read < text.size() || !shown.mid(end).trimmed().isEmpty();
    for (qsizetype i = 0; i + 1 < taken.size(); ++i)
        result.lines.append(clampLineText(shown, taken[i].first, taken[i].second));
    const qsizetype lastStart = taken.last().first;
    if (!result.cut) {
        result.lines.append(clampLineText(shown, lastStart, taken.last().second));
        return result;
    }
    // The last line: the rest of its paragraph, cut where the line ends. Where the paragraph
    // ends on this line, the ellipsis still says that more follows.
    const qsizetype breakAt = shown.indexOf(QChar::LineSeparator, lastStart);
    const qsizetype paragraphEnd = breakAt < 0 ? shown.size() : breakAt;
    QString rest = shown.mid(
        lastStart, std::min<qsizetype>(paragraphEnd - lastStart, Vorix::IsolatedText::lineLength));
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    if (paragraphEnd <= end || rest.size() < paragraphEnd - lastStart)
        rest.append(clampEllipsis);
    QString last = EmojiLineText::elidedRight(font, rest, width);
    if (!last.endsWith(clampEllipsis))
        last = EmojiLineText::elidedRight(font, last + clampEllipsis, width);
    result.lines.append(last);
    return result;
}

qreal widestWord(const QFont& font, const QString& text, int maxLines)
{
    // Laid out at no width, with no break inside a word: each line holds one word.
    QTextLayout layout(clampShown(text, clampRead(text, maxLines)), font);
    ScriptFontCover::cover(layout);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

int Lines::fitting(qreal height) const
{
    int count = 0;
    while (count < bottoms.size() && bottoms[count] <= height + 0.5)
        ++count;
    return count;
}

} // namespace LineClamp
