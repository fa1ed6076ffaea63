#pragma once

// Header only: the test areas that show the interface include it; the test support library
// links no interface.

#include "VorixUI/Controls/LineClamp.h"
#include "VorixUI/Controls/VorixLabel.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace VorixTest::clampedDrawing {

// A label as painted: a pixel is ink where it stands apart from the ground (the colour most of
// the label shows) by more than a third of the way to the text's colour.
struct InkImage
{
    QImage image;
    QRgb ground = 0;
    int threshold = 80;

    explicit InkImage(QWidget* widget)
        : image(widget->grab().toImage().convertToFormat(QImage::Format_ARGB32))
    {
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        const QColor text = widget->palette().color(widget->foregroundRole());
        threshold
            = std::max({ std::abs(text.red() - qRed(ground)),
                  std::abs(text.green() - qGreen(ground)), std::abs(text.blue() - qBlue(ground)) })
            / 3;
    }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
    bool ink(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return false;
        const QRgb pixel = image.pixel(x, y);
        return std::max(
                   { std::abs(qRed(pixel) - qRed(ground)), std::abs(qGreen(pixel) - qGreen(ground)),
                       std::abs(qBlue(pixel) - qBlue(ground)) })
            > threshold;
    }
    std::optional<int> firstInkRow() const
    {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (ink(x, y))
                    return y;
        return std::nullopt;
    }
    int inkIn(int top, int bottom, int left, int right) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += ink(x, y);
        return count;
    }
    // The columns holding ink in rows [top, bottom).
    std::pair<int, int> inkColumns(int top, int bottom) const
    {
        int left = width();
        int right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width(); ++x)
                if (ink(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return { left, right + 1 };
    }
};

// Pixels where the two differ, over rows [top, top + rows) of `a` and [other, other + rows) of
// `b`, in columns [left, right).
inline int differing(
    const InkImage& a, int top, const InkImage& b, int other, int rows, int left, int right)
{
    int count = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = left; x < right; ++x)
            count += a.ink(x, top + y) != b.ink(x, other + y);
    return count;
}

} // namespace VorixTest::clampedDrawing

namespace VorixTest {

// What a label kept to a number of lines (VorixLabel::setMaximumLineCount) draws, held against
// the same text drawn whole by a label of the same width, font and alignment with room for every
// line (as many lines as the text takes in a wrapped label without a limit): every line it draws
// but its last is the whole text's line of the same place, pixel for pixel; where the whole text
// runs longer, the label draws exactly its limit of lines, nothing of a line past them, and its
// last line starts as the whole text's line there but ends otherwise (in the mark of the cut);
// where the whole text fits, the label draws it as the whole label does. Only what is painted is
// compared. Each fault is one line naming the label; none when it holds.
inline QStringList clampedDrawingFaults(VorixLabel* label)
{
    using namespace clampedDrawing;
    QStringList faults;
    const QString name
        = label->objectName().isEmpty() ? QStringLiteral("a clamped label") : label->objectName();
    const int lines = label->maximumLineCount();
    if (lines <= 0)
        return { name + QStringLiteral(": keeps to no number of lines") };

    // The same text, whole, in a label of the same width, font, colour and alignment.
    VorixLabel whole(label->text(), label->font(), label->role());
    whole.setPalette(label->palette());
    whole.setMaximumLineCount(1'000'000);
    whole.setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    whole.setContentsMargins(label->contentsMargins());
    whole.setMargin(label->margin());
    whole.setIndent(label->indent());
    whole.setLayoutDirection(label->layoutDirection());
    whole.resize(label->width(), whole.heightForWidth(label->width()));

    const InkImage shown(label);
    // Drawn on the ground the label is drawn on, so that both blend their edges alike.
    QPalette ground = label->palette();
    ground.setColor(QPalette::Window, QColor::fromRgb(shown.ground));
    whole.setPalette(ground);
    whole.setAutoFillBackground(true);
    const InkImage reference(&whole);
    const qreal ratio = label->grab().devicePixelRatio();
    // Where the whole text's lines stand, below the first line's top.
    const QMargins margins = label->contentsMargins();
    const int contentWidth
        = label->width() - 2 * label->margin() - margins.left() - margins.right();
    const LineClamp::Lines geometry
        = LineClamp::lines(QFont(label->font(), label), label->text(), contentWidth, 1'000'000);
    const qsizetype wholeLines = geometry.lines.size();
    const auto rows = [&](qsizetype line) {
        return std::pair(
            qRound(geometry.tops[line] * ratio), qRound(geometry.bottoms[line] * ratio));
    };
    // Those are the lines a wrapped label without a limit takes for the text.
    VorixLabel wrapped(label->text(), label->font(), label->role());
    wrapped.setWordWrap(true);
    wrapped.setContentsMargins(margins);
    wrapped.setMargin(label->margin());
    if (std::abs(wrapped.heightForWidth(label->width()) - whole.heightForWidth(label->width())) > 1)
        faults << QStringLiteral("%1: the whole text takes %2 pixels in %3 lines, but %4 "
                                 "wrapped")
                      .arg(name)
                      .arg(whole.heightForWidth(label->width()))
                      .arg(wholeLines)
                      .arg(wrapped.heightForWidth(label->width()));
    const std::optional<int> shownFirst = shown.firstInkRow();
    const std::optional<int> wholeFirst = reference.firstInkRow();
    if (!shownFirst || !wholeFirst)
        return { name + QStringLiteral(": draws nothing") };
    // Where the whole text's first line would stand in the label: its first ink at the
    // label's first ink.
    const int wholeTop = qRound((margins.top() + whole.margin()) * ratio);
    const int top = wholeTop + (*shownFirst - *wholeFirst);
    const int width = std::min(shown.width(), reference.width());
    const qsizetype drawn = std::min<qsizetype>(lines, wholeLines);
    const bool rightToLeft = label->text().isRightToLeft();

    for (qsizetype line = 0; line < drawn; ++line) {
        const auto [lineTop, lineBottom] = rows(line);
        const int height = lineBottom - lineTop;
        const int at = top + lineTop;
        const int wholeAt = wholeTop + lineTop;
        const int ink = reference.inkIn(wholeAt, wholeAt + height, 0, width);
        const int off = differing(shown, at, reference, wholeAt, height, 0, width);
        if (line < drawn - 1 || wholeLines <= lines) {
            if (off > std::max(3, ink / 20))
                faults << QStringLiteral("%1: line %2 is not the text's line %2 (%3 of %4 ink "
                                         "pixels differ)")
                              .arg(name)
                              .arg(line + 1)
                              .arg(off)
                              .arg(ink);
            continue;
        }
        // The last line shown of a longer text: it starts as the text's line there does, and
        // it ends otherwise (in the mark of the cut, or past where that line ends).
        const auto [left, right] = reference.inkColumns(wholeAt, wholeAt + height);
        const auto [shownLeft, shownRight] = shown.inkColumns(at, at + height);
        const int lead = (right - left) * 2 / 5;
        const int from = rightToLeft ? right - lead : left;
        const int to = rightToLeft ? right : left + lead;
        const int leadInk = reference.inkIn(wholeAt, wholeAt + height, from, to);
        const int leadOff = differing(shown, at, reference, wholeAt, height, from, to);
        if (leadOff > std::max(3, leadInk / 20))
            faults << QStringLiteral("%1: the last line shown does not start as the text's line "
                                     "%2 (%3 of %4 ink pixels differ)")
                          .arg(name)
                          .arg(line + 1)
                          .arg(leadOff)
                          .arg(leadInk);
        // Its end: where each line's ink ends in reading order, and the pixels before that.
        const int shownEnd = rightToLeft ? shownLeft : shownRight;
        const int wholeEnd = rightToLeft ? left : right;
        const int endRoom = height * 2;
        const int tailFrom = std::min(shownEnd, wholeEnd) - (rightToLeft ? 0 : endRoom);
        const int tailTo = std::max(shownEnd, wholeEnd) + (rightToLeft ? endRoom : 0);
        const int tailInk = reference.inkIn(wholeAt, wholeAt + height, tailFrom, tailTo);
        const int tailOff = differing(shown, at, reference, wholeAt, height, tailFrom, tailTo);
        if (std::abs(shownEnd - wholeEnd) <= 2 && tailOff <= std::max(3, tailInk / 5))
            faults << QStringLiteral("%1: the text runs on past line %2, but the line shows no "
                                     "cut (%3 of %4 ink pixels differ at its end)")
                          .arg(name)
                          .arg(line + 1)
                          .arg(tailOff)
                          .arg(tailInk);
    }
    // Nothing past the last line (a glyph may reach a pixel or two below its line), and every
    // line inside the label.
    const int end = top + rows(drawn - 1).second;
    const int below = shown.inkIn(end + qRound(2 * ratio), shown.height(), 0, shown.width());
    if (below > 0)
        faults << QStringLiteral("%1: draws %2 ink pixels below its %3 lines")
                      .arg(name)
                      .arg(below)
                      .arg(drawn);
    if (top < 0 || end > shown.height() + 1)
        faults << QStringLiteral("%1: its %2 lines do not fit its %3 pixels")
                      .arg(name)
                      .arg(drawn)
                      .arg(shown.height());
    return faults;
}

} // namespace VorixTest
