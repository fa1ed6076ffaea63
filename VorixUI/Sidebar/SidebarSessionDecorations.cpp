#include "SidebarSessionDecorations.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace SidebarSessionDecorations {

QColor labelColor(SessionColorLabel label)
{
    switch (label) {
    case SessionColorLabel::red:
        return QColor(255, 59, 48);
    case SessionColorLabel::orange:
        return QColor(255, 149, 0);
    case SessionColorLabel::yellow:
        return QColor(255, 204, 0);
    case SessionColorLabel::green:
        return QColor(52, 199, 89);
    case SessionColorLabel::blue:
        return QColor(0, 122, 255);
    case SessionColorLabel::purple:
        return QColor(88, 86, 214);
    case SessionColorLabel::gray:
        return QColor::fromRgbF(0.42f, 0.42f, 0.42f);
    }
    return QColor();
}

QString labelName(SessionColorLabel label)
{
    using VorixL10n::Key;
    switch (label) {
    case SessionColorLabel::red:
        return VorixL10n::text(Key::navColorRed);
    case SessionColorLabel::orange:
        return VorixL10n::text(Key::navColorOrange);
    case SessionColorLabel::yellow:
        return VorixL10n::text(Key::navColorYellow);
    case SessionColorLabel::green:
        return VorixL10n::text(Key::navColorGreen);
    case SessionColorLabel::blue:
        return VorixL10n::text(Key::navColorBlue);
    case SessionColorLabel::purple:
        return VorixL10n::text(Key::navColorPurple);
    case SessionColorLabel::gray:
        return VorixL10n::text(Key::navColorGray);
    }
    return QString();
}

void paintColorIndicator(
    QPainter* painter, const QRectF& row, std::optional<SessionColorLabel> label)
{
    if (!label)
        return;
    const QRectF bar(row.left(), row.top() + 5, 3, std::max(0.0, row.height() - 10));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(labelColor(*label));
    painter->drawRoundedRect(bar, 1.5, 1.5);
    painter->restore();
}

void paintRunningDot(
    QPainter* painter, const QPointF& center, bool isActive, double pulse, bool reduceMotion)
{
    const QColor green = QColor::fromRgbF(0.2f, 0.78f, 0.4f);
    QColor dot = isActive ? QColor(255, 255, 255) : green;
    if (isActive)
        dot.setAlphaF(0.95f);
    QColor glow = isActive ? QColor(255, 255, 255) : green;
    glow.setAlphaF(isActive ? 0.55f : 0.75f);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const double r = runningDotSize / 2;
    // The glow: a soft ring of radius 3 around the dot, out to runningDotReach.
    QRadialGradient gradient(center, runningDotReach);
    QColor transparent = glow;
    transparent.setAlphaF(0);
    gradient.setColorAt(r / runningDotReach, glow);
    gradient.setColorAt(1, transparent);
    auto drawDot = [&](double opacity) {
        painter->setOpacity(opacity);
        painter->setBrush(gradient);
        painter->drawEllipse(center, runningDotReach, runningDotReach);
        painter->setBrush(dot);
        painter->drawEllipse(center, r, r);
    };
    if (reduceMotion) {
        drawDot(1.0);
    } else {
        drawDot(0.35);
        painter->setOpacity(pulse);
        painter->setBrush(dot);
        painter->drawEllipse(center, r, r);
    }
    painter->restore();
}

double emojiBadgeWidth(const std::optional<QString>& emoji, int pixelSize)
{
    if (!emoji || emoji->isEmpty())
        return 0;
    // Asked for at every paint of every row, and measuring an emoji goes through the fallback
    // fonts: each one is measured once. Sessions use a handful of emoji; the bound is a guard.
    static QHash<std::pair<QString, int>, double> measured;
    const std::pair<QString, int> key { *emoji, pixelSize };
    if (const auto found = measured.constFind(key); found != measured.cend())
        return *found;
    if (measured.size() >= 512)
        measured.clear();
    const double width
        = std::ceil(QFontMetricsF(VorixFont::system(pixelSize)).horizontalAdvance(*emoji));
    measured.insert(key, width);
    return width;
}

} // namespace SidebarSessionDecorations
