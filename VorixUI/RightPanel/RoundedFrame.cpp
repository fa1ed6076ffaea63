/*
 * Paints a rounded rectangle and, above it, the focus ring of one watched input. The event filter
 * only schedules a repaint when the input's focus changes; whether the ring shows is decided in
 * paintEvent.
 */
#include "RoundedFrame.h"

#include "VorixUI/Controls/VorixFocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

RoundedFrame::RoundedFrame(
    std::optional<QColor> fill, std::optional<QColor> stroke, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_stroke(std::move(stroke))
    , m_radius(radius)
{
}

void RoundedFrame::paint(QPainter& painter, const QRectF& bounds, qreal radius,
    const std::optional<QColor>& fill, const std::optional<QColor>& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-pixel line lies whole inside the bounds.
    QPainterPath shape;
    // Bounds 100 wide from 0 give a path from 0.5 to 99.5, and the pen reaches half a pixel to
    // each side of it.
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (fill)
        painter.fillPath(shape, *fill);
    if (stroke) {
        painter.setPen(QPen(*stroke, 1));
        painter.drawPath(shape);
    }
    painter.restore();
}

// One input is watched at a time, so the filter leaves the former one first. Null ends the
// watching, and the repaint removes a ring still drawn.
void RoundedFrame::showFocusOf(QWidget* input)
{
    if (m_input)
        m_input->removeEventFilter(this);
    m_input = input;
    if (input)
        input->installEventFilter(this);
    update();
}

bool RoundedFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void RoundedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_radius, m_fill, m_stroke);
    if (m_input && VorixFocusRing::showsFor(m_input))
        VorixFocusRing::paint(painter, QRectF(rect()), m_radius);
}
