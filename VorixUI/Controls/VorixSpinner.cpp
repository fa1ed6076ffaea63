/*
 * Strokes one 270-degree arc and hands the painter back with its state restored.
 */
#include "VorixSpinner.h"

#include <QPainter>

namespace VorixSpinner {

void paint(QPainter* painter, const QRectF& rect, int angle, const QColor& color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    // Qt counts sixteenths of a degree counter-clockwise, so the minus turns the ring clockwise as
    // `angle` grows.
    painter->drawArc(rect.adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
    painter->restore();
}

} // namespace VorixSpinner
