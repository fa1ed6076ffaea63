/*
 * Lays out and paints an outlined button with an optional symbol before its title. sizeHint and
 * paintEvent measure the title and the symbol in the same way, so at the hinted width the content
 * sits exactly between the paddings. The fixed size policy holds the button to that hint in a
 * layout, so a change to either measurement must be made in both places.
 */
#include "VorixSecondaryButton.h"

#include "VorixAccessibleElement.h"
#include "VorixFocusRing.h"

#include "EmojiLineText.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;

namespace {
constexpr int secondaryButtonHeight = 36;
constexpr int secondaryButtonPadding = 16;
constexpr int secondaryButtonSpacing = 6;
constexpr int secondaryIconFontSize = 12;
constexpr qreal secondaryButtonCornerRadius = 8;
} // namespace

VorixSecondaryButton::VorixSecondaryButton(
    const QString& label, std::optional<QString> leadingIcon, QWidget* parent)
    : QAbstractButton(parent)
    , m_leadingIcon(std::move(leadingIcon))
{
    setText(label);
    VorixAccessibleElement::keepLiteralText(this);
    setFont(VorixFont::system(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VorixSecondaryButton::setLeadingIcon(std::optional<QString> icon)
{
    m_leadingIcon = std::move(icon);
    // The symbol adds to the width, so the layout has to ask for the size again as well as
    // repaint.
    updateGeometry();
    update();
}

QSize VorixSecondaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Rounded up so that a fractional advance is not cut: a title 50.2 wide counts as 51, and with
    // 16 on both sides the button is 83 wide before any symbol.
    int width = int(std::ceil(EmojiLineText::horizontalAdvance(font(), text())))
        + 2 * secondaryButtonPadding;
    if (m_leadingIcon)
        width += VorixSymbols::boxSize(secondaryIconFontSize) + secondaryButtonSpacing;
    return { width, secondaryButtonHeight };
}

QSize VorixSecondaryButton::minimumSizeHint() const { return sizeHint(); }

void VorixSecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the fill, border, symbol, title and focus ring all fade
    // together. A button held down takes the first branch.
    if (isDown())
        painter.setOpacity(0.85);
    else if (!isEnabled())
        painter.setOpacity(0.5);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), secondaryButtonCornerRadius, secondaryButtonCornerRadius);
    painter.fillPath(shape, VorixTheme::color(ColorRole::surface));
    // The border is clipped to the shape: half of the 1-pixel line shows, inside the edge.
    painter.save();
    painter.setClipPath(shape);
    painter.setPen(QPen(VorixTheme::color(ColorRole::borderStrong), 1));
    painter.drawPath(shape);
    // Drops the clip and the border pen before the content and the focus ring are drawn.
    painter.restore();

    const QColor foreground = VorixTheme::color(ColorRole::text);
    const QFontMetrics metrics(font());
    const int textWidth = int(std::ceil(EmojiLineText::horizontalAdvance(font(), text())));
    const int box = VorixSymbols::boxSize(secondaryIconFontSize);
    const int leadWidth = m_leadingIcon ? box + secondaryButtonSpacing : 0;
    // Symbol, gap and title are centred as one group: in a button 100 wide, a 40-pixel title
    // without a symbol starts at 30. When the group is wider than the button, x is negative and
    // both ends are cut.
    qreal x = (width() - (leadWidth + textWidth)) / 2.0;
    if (m_leadingIcon) {
        VorixSymbols::paint(&painter, QRectF(x, height() / 2.0 - box / 2.0, box, box),
            *m_leadingIcon, box, foreground, VorixSymbols::Weight::semibold);
        x += leadWidth;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    EmojiLineText::draw(
        painter, QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(painter, QRectF(rect()), secondaryButtonCornerRadius);
}
