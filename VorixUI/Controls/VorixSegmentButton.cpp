#include "VorixSegmentButton.h"

#include "VorixAccessibleElement.h"
#include "VorixFocusRing.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;

namespace {
constexpr int controlHeight = 28;
constexpr int horizontalPadding = 16;
constexpr qreal cornerRadius = 6;
} // namespace

VorixSegmentButton::VorixSegmentButton(
    const QString& title, bool isSelected, VorixSegmentStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_selected(isSelected)
    , m_style(style)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One of a row of choices: read as a tab, selected while it is the choice.
    setCheckable(true);
    VorixAccessibleElement::installButton(this, QAccessible::PageTab);
    setSelected(isSelected);
}

void VorixSegmentButton::setSelected(bool selected)
{
    m_selected = selected;
    setChecked(selected);
    setFont(VorixFont::system(13, selected ? QFont::DemiBold : QFont::Normal));
    updateGeometry();
    update();
}

QSize VorixSegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(text()) + 2 * horizontalPadding, controlHeight };
}

QSize VorixSegmentButton::minimumSizeHint() const { return sizeHint(); }

void VorixSegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (m_selected)
        painter.fillPath(shape, VorixTheme::color(ColorRole::accent));
    painter.setClipPath(shape);
    painter.setFont(font());
    painter.setPen(VorixTheme::color(m_selected ? ColorRole::textPrimary : ColorRole::textMuted));
    painter.drawText(rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0),
        Qt::AlignCenter | Qt::TextSingleLine, text());
    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(painter, QRectF(rect()), cornerRadius, m_selected);
}
