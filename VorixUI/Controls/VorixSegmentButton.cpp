/*
 * Draws one choice of a segmented row and reports its state to assistive technology. setSelected
 * is the one place where the state changes after construction, and it keeps the flag, the
 * accessible state, the font weight and the size in step. A click leaves the flag alone; it
 * reaches the owner through the clicked signal.
 */
#include "VorixSegmentButton.h"

#include "VorixAccessibleElement.h"
#include "VorixFocusRing.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;

namespace {
constexpr int segmentHeight = 28;
constexpr int segmentPadding = 16;
constexpr qreal segmentCornerRadius = 6;
} // namespace

VorixSegmentButton::VorixSegmentButton(
    const QString& title, bool isSelected, VorixSegmentStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_selected(isSelected)
    , m_style(style)
{
    setText(title);
    VorixAccessibleElement::keepLiteralText(this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One of a row of choices: read as a tab, selected while it is the choice.
    VorixAccessibleElement::installButton(this, QAccessible::PageTab);
    // The initialiser has stored the flag already; this call adds what depends on it, the
    // accessible state and the font, without which sizeHint would measure the wrong weight.
    setSelected(isSelected);
}

void VorixSegmentButton::setSelected(bool selected)
{
    m_selected = selected;
    VorixAccessibleElement::setSelected(this, selected);
    setFont(VorixFont::system(13, selected ? QFont::DemiBold : QFont::Normal));
    // The two weights have different widths, so a newly selected segment may need more room and
    // its neighbours may move.
    updateGeometry();
    update();
}

QSize VorixSegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(text()) + 2 * segmentPadding, segmentHeight };
}

QSize VorixSegmentButton::minimumSizeHint() const { return sizeHint(); }

void VorixSegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), segmentCornerRadius, segmentCornerRadius);
    if (m_selected)
        painter.fillPath(shape, VorixTheme::color(ColorRole::accent));
    painter.setClipPath(shape);
    painter.setFont(font());
    painter.setPen(VorixTheme::color(m_selected ? ColorRole::textPrimary : ColorRole::textMuted));
    // At the hinted width this leaves exactly the title's width: a title of 40 gives a hint of 72
    // and is drawn from 16 to 56.
    painter.drawText(rect().adjusted(segmentPadding, 0, -segmentPadding, 0),
        Qt::AlignCenter | Qt::TextSingleLine, text());
    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(painter, QRectF(rect()), segmentCornerRadius, m_selected);
}
