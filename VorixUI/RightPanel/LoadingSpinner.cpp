/*
 * Paints an arc turning over a full ring, with the animation started by the show event and stopped
 * by the hide event. Each step stores an angle and asks for a repaint.
 */
#include "LoadingSpinner.h"

#include "VorixUI/Controls/ContinuousAnimation.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>

LoadingSpinner::LoadingSpinner(QWidget* parent)
    : QWidget(parent)
    , m_spin(new ContinuousAnimation(900, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_spin, &ContinuousAnimation::stepped, this, [this](double phase) {
        m_angle = phase * 360;
        update();
    });
}

QSize LoadingSpinner::sizeHint() const { return { 14, 14 }; }

bool LoadingSpinner::isSpinning() const { return m_spin->isRunning(); }

void LoadingSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void LoadingSpinner::hideEvent(QHideEvent* event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

void LoadingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 px pen reaches 1 px beyond the box, so the inset keeps the stroke unclipped.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(VorixTheme::color(VorixTheme::ColorRole::borderSubtle), 2));
    painter.drawEllipse(box);
    painter.setPen(
        QPen(VorixTheme::color(VorixTheme::ColorRole::textMuted), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus turns it
    // clockwise: phase 0.25 starts at -1440.
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}
