/*
 * Fills a rounded shape, strokes a hairline just inside its edge and lays the focus ring on top
 * for a focused field. The painter's antialiasing and pen stay changed for the caller.
 */
#include "VorixFieldFrame.h"

#include "VorixFocusRing.h"

#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace VorixFieldFrame {

void paint(QPainter& painter, const QRect& bounds, bool focused)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(bounds), cornerRadius, cornerRadius);
    painter.fillPath(shape, VorixTheme::color(VorixTheme::ColorRole::surfaceMuted));
    // Half a pixel in, so the one-pixel line falls on whole pixels.
    QPainterPath outline;
    outline.addRoundedRect(
        QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(VorixTheme::color(VorixTheme::ColorRole::borderSubtle), 1));
    painter.drawPath(outline);
    // Drawn last, as the ring runs along the same edge and must cover the hairline.
    if (focused)
        VorixFocusRing::paint(painter, QRectF(bounds), cornerRadius);
}

} // namespace VorixFieldFrame
