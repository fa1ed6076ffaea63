#pragma once

// Header only: the test areas that show the interface include it; the test support library
// links no interface.

#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/LineClamp.h"
#include "VorixUI/Controls/VorixLabel.h"

#include "Support/IsolatedText.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <cmath>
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
        : InkImage(widget->grab().toImage(), widget->palette().color(widget->foregroundRole()))
    {
    }
    InkImage(const QImage& painted, const QColor& text)
        : image(painted.convertToFormat(QImage::Format_ARGB32))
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
// `b`, in columns [left, right) of `a` and the same shifted by `shift` in `b`. Ink counts as
// matched by ink within a pixel beside it: the same glyphs drawn at another fraction of a pixel
// shade their edges otherwise.
inline int differing(const InkImage& a, int top, const InkImage& b, int other, int rows, int left,
    int right, int shift = 0, int slack = 1)
{
    const auto near = [slack](const InkImage& image, int x, int y) {
        for (int dx = -slack; dx <= slack; ++dx)
            if (image.ink(x + dx, y))
                return true;
        return false;
    };
    int count = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = left; x < right; ++x) {
            const bool inA = a.ink(x, top + y);
            const bool inB = b.ink(x + shift, other + y);
            count += (inA && !near(b, x + shift, other + y)) || (inB && !near(a, x, top + y));
        }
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
        const int tailOff
            = differing(shown, at, reference, wholeAt, height, tailFrom, tailTo, 0, 0);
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

// What a label kept to one line (VorixLabel::setElideMode) draws, held against its line drawn
// without a cut by a label of the same size, font and alignment: it draws one line, that line
// starts as the uncut line does (for a cut at the end or in the middle), and where the uncut line
// runs past the label it ends otherwise (in the mark of the cut). Each fault is one line naming
// the label; none when it holds.
inline QStringList elidedDrawingFaults(VorixLabel* label)
{
    using namespace clampedDrawing;
    QStringList faults;
    const QString name
        = label->objectName().isEmpty() ? QStringLiteral("an eliding label") : label->objectName();
    const InkImage shown(label);
    // The line uncut, drawn as one line is drawn, on a ground wide enough for all of it.
    const QString line
        = QChar(0x2068) + Vorix::IsolatedText::readable(label->text()) + QChar(0x2069);
    const QFont font(label->font(), label);
    const qreal ratio = label->grab().devicePixelRatio();
    const QRect area = label->contentsRect();
    const int wide = int(std::ceil(EmojiLineText::horizontalAdvance(font, line))) + 4;
    QImage canvas(QSize(wide, label->height()) * ratio, QImage::Format_ARGB32);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(shown.ground);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(label->palette().color(label->foregroundRole()));
        EmojiLineText::draw(painter, QRectF(0, area.top(), wide, area.height()),
            (int(label->alignment()) & Qt::AlignVertical_Mask) | Qt::AlignLeft | Qt::TextSingleLine,
            line);
    }
    const InkImage reference(canvas, label->palette().color(label->foregroundRole()));

    const auto [shownLeft, shownRight] = shown.inkColumns(0, shown.height());
    const auto [left, right] = reference.inkColumns(0, reference.height());
    if (shownRight <= shownLeft || right <= left)
        return { name + QStringLiteral(": draws nothing") };
    // Where each starts to be read (its ink's leading edge), compared from there: a label may
    // place a line it cuts apart from where it places the uncut one.
    const bool rightToLeft = label->text().isRightToLeft();
    const int shift = rightToLeft ? right - shownRight : left - shownLeft;
    const int lead = (shownRight - shownLeft) * 2 / 5;
    const int from = rightToLeft ? shownRight - lead : shownLeft;
    const int to = rightToLeft ? shownRight : shownLeft + lead;
    const int leadInk = reference.inkIn(0, reference.height(), from + shift, to + shift);
    const int leadOff = differing(shown, 0, reference, 0, shown.height(), from, to, shift);
    if (leadOff > std::max(3, leadInk / 20))
        faults << QStringLiteral("%1: does not start as its text (%2 of %3 ink pixels differ)")
                      .arg(name)
                      .arg(leadOff)
                      .arg(leadInk);
    // Its end, where the uncut line goes on: the pixels there are not the uncut line's.
    const int room = label->height() * 2;
    const int tailFrom = rightToLeft ? shownLeft : shownRight - room;
    const int tailTo = rightToLeft ? shownLeft + room : shownRight;
    const int tailInk = reference.inkIn(0, reference.height(), tailFrom + shift, tailTo + shift);
    const int tailOff
        = differing(shown, 0, reference, 0, shown.height(), tailFrom, tailTo, shift, 0);
    if (tailOff <= std::max(3, tailInk / 10))
        faults << QStringLiteral("%1: its text runs past it, but the line shows no cut (%2 of %3 "
                                 "ink pixels differ at its end)")
                      .arg(name)
                      .arg(tailOff)
                      .arg(tailInk);
    return faults;
}

} // namespace VorixTest
