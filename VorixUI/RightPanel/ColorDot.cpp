/*
 * Paints a filled circle whose theme colour is looked up at each paint, so changing the role needs
 * only a repaint.
 */
#include "ColorDot.h"

#include <QPainter>

ColorDot::ColorDot(VorixTheme::ColorRole role, int diameter, QWidget* parent)
    : QWidget(parent)
    , m_role(role)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
}

void ColorDot::setRole(VorixTheme::ColorRole role)
{
    // Setting the same role again schedules no repaint.
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorixTheme::color(m_role));
    painter.drawEllipse(QRectF(rect()).center(), m_diameter / 2.0, m_diameter / 2.0);
}
