/*
 * Paints a tinted shape whose opacity follows a repeating cycle. Configuring and showing both end
 * in a restart, which resets the opacity and runs the animation only for a positive period on a
 * visible widget. Each step turns its phase into a stored opacity and requests a repaint, which
 * reads it.
 */
#include "CoreAnimationPulse.h"

#include "ContinuousAnimation.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

CoreAnimationPulse::CoreAnimationPulse(CoreAnimationPulseShape shape, const QColor& tint,
    double period, OpacityRange opacityRange, QSizeF size, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new ContinuousAnimation(1000, this);
    connect(m_animation, &ContinuousAnimation::stepped, this, [this](double phase) {
        m_opacity = opacityAt(phase, m_range);
        update();
    });
    // Comes last because it restarts the animation created above.
    configure(shape, tint, period, opacityRange, size);
}

void CoreAnimationPulse::configure(CoreAnimationPulseShape shape, const QColor& tint, double period,
    OpacityRange opacityRange, QSizeF size)
{
    m_shape = shape;
    m_tint = tint;
    m_period = period;
    m_range = opacityRange;
    m_size = size;
    // Rounded up so a fractional size is not cut off: 7.2 wide gets 8 pixels.
    setFixedSize(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
    restart();
}

double CoreAnimationPulse::opacityAt(double phase, OpacityRange range)
{
    // Up in the first half, back down in the second, each half eased in and out.
    const double half = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
    // With a range of 0.2 to 1, phase 0.25 gives half 0.5, eased 0.5 and opacity 0.6.
    const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(half);
    return range.lower + (range.upper - range.lower) * eased;
}

bool CoreAnimationPulse::isAnimating() const
{
    return m_animation->isRunning();
}

void CoreAnimationPulse::restart()
{
    // Starting a running animation does nothing, so without this stop the phase would not return
    // to 0.
    m_animation->stop();
    m_opacity = m_range.lower;
    if (m_period > 0 && isVisible()) {
        // The period is in seconds: 1.5 becomes 1500 ms, and 0.0001 rounds to 0 and is raised to
        // 1.
        m_animation->setPeriod(std::max(1, int(std::lround(m_period * 1000))));
        m_animation->start();
    }
    update();
}

void CoreAnimationPulse::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restart();
}

void CoreAnimationPulse::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

QSize CoreAnimationPulse::sizeHint() const { return size(); }

void CoreAnimationPulse::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF area(QPointF(0, 0), m_size);
    QPainterPath path;
    if (m_shape.kind == CoreAnimationPulseShape::Kind::circle) {
        path.addEllipse(area);
    } else {
        const double limit = std::min(area.width(), area.height()) / 2;
        // A radius of 8 on a 40 by 10 area becomes 5.
        const double radius = std::clamp(m_shape.cornerRadius, 0.0, limit);
        path.addRoundedRect(area, radius, radius);
    }
    painter.fillPath(path, m_tint);
}
