/*
 * Paints a thin horizontal bar whose coloured part follows a stored fraction. The constructor and
 * setFraction both pass the value through clampFraction, so painting meets only 0 to 1 or NaN, and
 * fillWidth then turns it into pixels. The setters only store and ask for a repaint, as the bar's
 * size depends on neither value.
 */
#include "VorixProgressBar.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int barHeight = 4;
}

VorixProgressBar::VorixProgressBar(double fraction, VorixTheme::ColorRole tone, QWidget* parent)
    : QWidget(parent)
    , m_fraction(clampFraction(fraction))
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeight);
}

double VorixProgressBar::clampFraction(double fraction)
{
    if (fraction <= 0)
        return 0;
    if (fraction > 1)
        return 1;
    return fraction; // also NaN, which neither comparison holds for
}

double VorixProgressBar::fillWidth(double fraction, double width)
{
    const double filled = width * fraction;
    return filled > 0 ? filled : 0; // NaN fails the comparison too
}

void VorixProgressBar::setFraction(double fraction)
{
    m_fraction = clampFraction(fraction);
    update();
}

void VorixProgressBar::setTone(VorixTheme::ColorRole tone)
{
    m_tone = tone;
    update();
}

QSize VorixProgressBar::sizeHint() const { return { 120, barHeight }; }

QSize VorixProgressBar::minimumSizeHint() const { return { 0, barHeight }; }

void VorixProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const qreal radius = area.height() / 2;
    QPainterPath track;
    track.addRoundedRect(area, radius, radius);
    // Keeps a narrow fill inside the track's rounded left end, where its own tighter corners would
    // stick out.
    painter.setClipPath(track);
    painter.fillPath(track, VorixTheme::color(VorixTheme::ColorRole::surfaceRaised));
    const double filled = fillWidth(m_fraction, area.width());
    if (filled > 0) {
        QPainterPath fill;
        // The horizontal radius is at most half the filled width: a fill 1 pixel wide gets corners
        // 0.5 across and 2 high.
        fill.addRoundedRect(QRectF(area.left(), area.top(), filled, area.height()),
            std::min(radius, filled / 2), radius);
        painter.fillPath(fill, VorixTheme::color(m_tone));
    }
}
