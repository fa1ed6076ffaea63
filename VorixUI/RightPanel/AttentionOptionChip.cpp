/*
 * Draws a clickable chip by hand: a rounded box, an optional symbol, then one line of text.
 * sizeHint() adds up the same paddings, symbol box and spacing that paintEvent() steps through
 * from left to right, so a change to one needs the same change in the other. Both pass the label
 * through IsolatedText::forDisplay(), which keeps the measured text and the drawn text the same.
 */
#include "VorixUI/RightPanel/AttentionOptionChip.h"

#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixTextSizeCache.h"
#include "VorixUI/RightPanel/AttentionOptionColors.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int chipHeight = 26;
constexpr int optionChipPadding = 10;
constexpr int optionChipSpacing = 4;
constexpr int symbolFont = 10;
} // namespace

AttentionOptionChip::AttentionOptionChip(
    const QString& label, const AttentionOptionStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(label);
    VorixAccessibleElement::keepLiteralText(this);
    setFont(VorixFont::system(11, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AttentionOptionChip::sizeHint() const
{
    // Asked at every layout pass: the text is measured once per text and font.
    int width = 2 * optionChipPadding
        + VorixTextSizeCache::lineWidth(Vorix::IsolatedText::forDisplay(text()), font());
    // A label 40 wide gives 2 * 10 + 40 = 60; a symbol adds its box and 4 more.
    if (m_style.symbolName)
        width += VorixSymbols::boxSize(symbolFont) + optionChipSpacing;
    return { width, chipHeight };
}

void AttentionOptionChip::paintEvent(QPaintEvent*)
{
    const AttentionOptionColors colors = AttentionOptionColors::forStyle(m_style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the box, symbol, label and focus ring alike.
    if (VorixBusyControl::looksInert(this))
        painter.setOpacity(0.5);
    // A one-pixel pen is centred on its path: inset by half a pixel, the outline of a
    // 26-pixel-high chip runs from 0.5 to 25.5 and fills whole pixel rows instead of blurring over
    // two.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 6, 6);
    painter.fillPath(shape, colors.fill);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(shape);

    qreal x = optionChipPadding;
    if (m_style.symbolName) {
        const int box = VorixSymbols::boxSize(symbolFont);
        VorixSymbols::paint(&painter, QRectF(x, (height() - box) / 2.0, box, box),
            *m_style.symbolName, box, colors.foreground, VorixSymbols::Weight::semibold);
        x += box + optionChipSpacing;
    }
    painter.setPen(colors.foreground);
    painter.setFont(font());
    // The text gets one pixel more than was measured: at width 60 without a symbol, 60 - 10 - 10 +
    // 1 = 41 for a label of 40.
    EmojiLineText::draw(painter, QRectF(x, 0, width() - x - optionChipPadding + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        Vorix::IsolatedText::forDisplay(text()));

    // Painted last so that the fill and border do not cover it.
    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(painter, QRectF(rect()), 6, m_style.isProminent);
}
