/*
 * Fills a widget's rect with a rounded shape, with or without an outline; each call opens its own
 * painter on the widget.
 */
#include "VorixRoundedFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace VorixRoundedFill {

void paint(QWidget* widget, qreal radius, const QColor& fill)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.fillPath(shape, fill);
}

void paintOutlined(QWidget* widget, qreal radius, const QColor& fill, const QColor& outline)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    // For a widget 100 pixels wide the path runs from 0.5 to 99.5, so the line covers 0 to 1 and
    // 99 to 100.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace VorixRoundedFill
