/*
 * Paints a round button inside a larger transparent square and accepts clicks on the circle alone.
 * The painting and the hit test both take their geometry from one circle rectangle, so they stay
 * aligned. The accessible texts are set at construction and again when the language changes.
 */
#include "JumpToLatestButton.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

using Role = VorixTheme::ColorRole;

JumpToLatestButton::JumpToLatestButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // 36 + 2 * 12 gives a 60 by 60 widget.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    updateTexts();
}

QSize JumpToLatestButton::sizeHint() const
{
    return { diameter + 2 * shadowMargin, diameter + 2 * shadowMargin };
}

QRect JumpToLatestButton::circleRect() const
{
    return { shadowMargin, shadowMargin, diameter, diameter };
}

void JumpToLatestButton::updateTexts()
{
    setAccessibleName(VorixL10n::text(VorixL10n::Key::chatJumpToBottom));
    // A fixed English hint, as the product words it.
    setAccessibleDescription(
        QStringLiteral("Scrolls back to the latest message in this conversation"));
}

bool JumpToLatestButton::hitButton(const QPoint& position) const
{
    // The centre is (30, 30) and the radius 18: a press at (14, 14) gives 256 + 256 = 512, above
    // 324, and misses.
    const QPointF centre = QRectF(circleRect()).center();
    const QPointF d = QPointF(position) - centre;
    return d.x() * d.x() + d.y() * d.y() <= (diameter / 2.0) * (diameter / 2.0);
}

void JumpToLatestButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QAbstractButton::changeEvent(event);
}

void JumpToLatestButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(circleRect());
    // Shadow: black at 0.32 fading out over the blur radius, 4 down.
    const QPointF shadowCentre = circle.center() + QPointF(0, 4);
    // The radius is 26 around y = 34, so the shadow ends at 60, exactly the widget's bottom edge;
    // a larger blur or offset needs a larger margin.
    const qreal radius = diameter / 2.0 + 8;
    QRadialGradient shadow(shadowCentre, radius);
    shadow.setColorAt(0, QColor(0, 0, 0, int(0.32 * 255)));
    shadow.setColorAt((diameter / 2.0) / radius, QColor(0, 0, 0, int(0.32 * 255 * 0.6)));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, radius, radius);

    painter.setBrush(VorixTheme::color(Role::bgElevated));
    painter.setPen(QPen(VorixTheme::color(Role::border), 1));
    // Half a pixel inwards keeps the 1 wide outline within the circle.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    // Set after the circle is drawn, so a press dims the arrow but not its background.
    if (isDown())
        painter.setOpacity(0.6);
    VorixSymbols::paint(&painter, circle, QStringLiteral("arrow.down"), VorixSymbols::boxSize(14),
        VorixTheme::color(Role::textPrimary), VorixSymbols::Weight::semibold);
    if (VorixFocusRing::showsFor(this)) {
        painter.setOpacity(1);
        VorixFocusRing::paint(painter, circle, diameter / 2.0);
    }
}
