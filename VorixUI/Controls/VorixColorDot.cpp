/*
 * Paints an ellipse without outline over the whole fixed-size widget, in the colour last given to
 * setColor, which only has to repaint.
 */
#include "VorixColorDot.h"

#include <QPainter>

VorixColorDot::VorixColorDot(int diameter, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
}

void VorixColorDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VorixColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}
