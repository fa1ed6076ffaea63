#include "LineClamp.h"

#include "EmojiLineText.h"
#include "ScriptFontCover.h"

#include "Support/IsolatedText.h"

#include <QFontMetricsF>
#include <QStringView>
#include <QTextBoundaryFinder>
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

// A character that takes no room of a line by itself: a mark set on the letter before it, a
// joiner or another format character, a space (spaces at a line's end hang past it).
bool takesNoRoom(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return QChar::isSpace(c);
    }
}

// The narrowest a character that takes room is drawn in `font`: half its narrowest punctuation
// and letters, for a fallback font narrower still, and never under a pixel.
qreal narrowestAdvance(const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal narrowest = metrics.averageCharWidth();
    for (const QChar c : QStringView(u"il.,:;'|!`jI"))
        narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
    return std::max<qreal>(1, narrowest / 2);
}

// What is read past where the last line ends, for the break there: a line may end only where
// the characters after it allow, and a cluster (an emoji sequence, a letter with its marks) is
// never split.
constexpr qsizetype clampLookahead = 32;

// `read` moved back off the second half of a surrogate pair.
qsizetype clampWhole(const QString& text, qsizetype read)
{
    read = std::min(read, text.size());
    if (read < text.size() && read > 0 && text.at(read).isLowSurrogate())
        --read;
    return read;
}

// How much of `text` `maxLines` lines `width` wide can ever show: no line holds more than
// `width` over the font's narrowest advance of characters that take room, nor more than
// lineLength characters, so the lines never need what comes after. Only that much of the text
// is looked at, so a text of a megabyte costs no more than a short one.
qsizetype clampRead(const QFont& font, const QString& text, qreal width, int maxLines)
{
    const qsizetype bound = clampWhole(
        text, qsizetype(std::max(1, maxLines)) * Vorix::IsolatedText::lineLength);
    const qsizetype perLine = qsizetype(std::max<qreal>(0, width) / narrowestAdvance(font)) + 1;
    const qsizetype roomy = qsizetype(std::max(1, maxLines)) * perLine + clampLookahead;
    qsizetype counted = 0;
    qsizetype at = 0;
    while (at < bound && counted <= roomy) {
        const char32_t c = text.at(at).isHighSurrogate() && at + 1 < text.size()
                && text.at(at + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
            : text.at(at).unicode();
        at += QChar::requiresSurrogates(c) ? 2 : 1;
        counted += takesNoRoom(c) ? 0 : 1;
    }
    return clampWhole(text, std::min(at, bound));
}

// Whether anything but spaces follows `from` in `text`.
bool clampMoreAfter(const QString& text, qsizetype from)
{
    for (qsizetype at = from; at < text.size(); ++at) {
        if (!text.at(at).isSpace())
            return true;
    }
    return false;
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

// The first lines of a text as laid out: the part of the text read, where each line starts
// in it and how long it is, and the lines' places.
struct ClampLayout
{
    QString shown;
    QList<std::pair<qsizetype, qsizetype>> taken;
    LineClamp::Lines geometry;
};

ClampLayout clampLayout(const QFont& font, const QString& text, qreal width, int maxLines)
{
    // Laying out the text reads all of it that is given (a run of emoji is shaped whole, and
    // each emoji costs), so the text is read in growing parts: first about what the lines hold
    // in characters of average width, then twice as much until the lines end before the part
    // does, at most what they can ever show.
    const qsizetype limit = clampRead(font, text, width, maxLines);
    const qsizetype guess = qsizetype(maxLines)
            * (qsizetype(std::max<qreal>(0, width) / QFontMetricsF(font).averageCharWidth()) + 1)
        + clampLookahead;
    qsizetype read = clampWhole(text, std::min(limit, guess));
    ClampLayout laid;
    for (;;) {
        laid.shown = clampShown(text, read);
        QTextLayout layout(laid.shown, font);
        ScriptFontCover::cover(layout);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        laid.taken.clear();
        laid.geometry = LineClamp::Lines {};
        const qreal leading = QFontMetricsF(font).leading();
        qreal bottom = -leading;
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max<qreal>(0, width));
            laid.taken.append({ line.textStart(), line.textLength() });
            // As a label places its lines: each on a whole pixel, the leading above it.
            const qreal top = std::ceil(bottom + leading);
            laid.geometry.tops.append(top);
            laid.geometry.baselines.append(top + line.ascent());
            bottom = top + line.ascent() + line.descent();
            laid.geometry.bottoms.append(bottom);
        }
        layout.endLayout();
        const bool ended = laid.taken.size() == maxLines
            && laid.taken.last().first + laid.taken.last().second + clampLookahead <= read;
        if (ended || read >= limit)
            return laid;
        read = clampWhole(text, std::min(limit, 2 * read + 2));
    }
}

} // namespace

namespace LineClamp {

Lines lines(const QFont& font, const QString& text, qreal width, int maxLines)
{
    maxLines = std::max(1, maxLines);
    ClampLayout laid = clampLayout(font, text, width, maxLines);
    const QString& shown = laid.shown;
    const auto& taken = laid.taken;
    Lines result = std::move(laid.geometry);

    if (taken.isEmpty()) {
        const QFontMetricsF metrics(font);
        result.lines.append(QString());
        result.tops.append(0);
        result.baselines.append(metrics.ascent());
        result.bottoms.append(metrics.ascent() + metrics.descent());
        return result;
    }
    const qsizetype end = taken.last().first + taken.last().second;
    result.cut = clampMoreAfter(text, end);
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

qreal widestWord(const QFont& font, const QString& text, int maxLines, qreal enough)
{
    // Lines narrower than `enough` show no more of the text than lines `enough` wide, so only
    // the words on those are read. A word those lines broke inside is wider than `enough`.
    maxLines = std::max(1, maxLines);
    const ClampLayout laid = clampLayout(font, text, enough, maxLines);
    if (laid.taken.isEmpty())
        return 0;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, laid.shown);
    for (const auto& [start, length] : laid.taken) {
        const qsizetype end = start + length;
        if (end < laid.shown.size() && (breaks.setPosition(end), !breaks.isAtBoundary()))
            return enough;
    }
    const qsizetype end = laid.taken.last().first + laid.taken.last().second;
    // Laid out at no width, with no break inside a word: each line holds one word.
    QTextLayout layout(laid.shown.left(end), font);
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
