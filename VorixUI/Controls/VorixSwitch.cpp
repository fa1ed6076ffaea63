/*
 * Draws a checkable button as a track with a knob; QAbstractButton keeps the checked and pressed
 * state, and each paint reads it from there. The size is fixed to the track, so the painting uses
 * the constants and not the widget's rectangle.
 */
#include "VorixSwitch.h"

#include "VorixBusyControl.h"
#include "VorixFocusRing.h"

#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>

using VorixTheme::ColorRole;

namespace {
constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
} // namespace

VorixSwitch::VorixSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize VorixSwitch::sizeHint() const { return { trackWidth, trackHeight }; }

void VorixSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the track, the knob and the focus ring all fade together.
    if (VorixBusyControl::looksInert(this))
        painter.setOpacity(0.5);
    const QRectF track(0, 0, trackWidth, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? VorixTheme::color(ColorRole::accent)
                                 : VorixTheme::color(ColorRole::borderStrong));
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const qreal knob = trackHeight - 4;
    // The knob is 18 - 4 = 14 pixels wide with a 2-pixel gap around it: its left edge is at 2 when
    // off and at 32 - 14 - 2 = 16 when on.
    const qreal x = isChecked() ? trackWidth - knob - 2 : 2;
    painter.setBrush(isDown() ? VorixTheme::color(ColorRole::textBody)
                              : VorixTheme::color(ColorRole::textPrimary));
    painter.drawEllipse(QRectF(x, 2, knob, knob));
    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(painter, track, trackHeight / 2.0, isChecked());
}
