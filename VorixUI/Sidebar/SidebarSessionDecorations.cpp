/*
 * Gives session labels their colours and names and paints the marks of a row with the caller's
 * painter, whose state is saved and restored around each mark. Two function-local caches carry
 * work from one paint to the next: the glow images behind paintRunningDot and the emoji widths.
 * Each is emptied when it reaches its bound, and neither is locked, so these calls belong on the
 * GUI thread.
 */
#include "SidebarSessionDecorations.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Theme/VorixFont.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace SidebarSessionDecorations {

// The switch has no default, so a compiler can warn when a new label lacks a colour; a value
// outside the enum gives an invalid QColor.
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
    // A row 40 high gets a bar 30 high; under a height of 10 the bar is empty instead of negative.
    // The corner radius of 1.5 is half the width, so the ends are half circles.
    const QRectF bar(row.left(), row.top() + 5, 3, std::max(0.0, row.height() - 10));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(labelColor(*label));
    painter->drawRoundedRect(bar, 1.5, 1.5);
    painter->restore();
}

namespace {

struct RunningDotColors
{
    QColor dot;
    QColor glow;
};

// White on an active row, with the dot at 0.95 and the glow at 0.55 alpha; otherwise green, with
// an opaque dot and a glow of 0.75.
RunningDotColors runningDotColors(bool isActive)
{
    const QColor green = QColor::fromRgbF(0.2f, 0.78f, 0.4f);
    RunningDotColors colors { isActive ? QColor(255, 255, 255) : green,
        isActive ? QColor(255, 255, 255) : green };
    if (isActive)
        colors.dot.setAlphaF(0.95f);
    colors.glow.setAlphaF(isActive ? 0.55f : 0.75f);
    return colors;
}

// The glow, a soft ring of radius 3 around the dot out to runningDotReach, centred on `center`.
void drawRunningDotGlow(QPainter* painter, const QPointF& center, bool isActive)
{
    const RunningDotColors colors = runningDotColors(isActive);
    QRadialGradient gradient(center, runningDotReach);
    QColor transparent = colors.glow;
    transparent.setAlphaF(0);
    // The first stop lies at the dot's edge, 5 / 8 = 0.625 of the reach. Inside it the gradient
    // keeps the full glow colour, and from there it fades to the same colour at alpha 0.
    gradient.setColorAt(runningDotSize / 2 / runningDotReach, colors.glow);
    gradient.setColorAt(1, transparent);
    painter->setBrush(gradient);
    painter->drawEllipse(center, runningDotReach, runningDotReach);
}

// The glow as drawRunningDotGlow draws it, kept as an image for each place of the centre within
// a pixel: its gradient was most of what a step of the breathing cost to draw, and it never
// changes.
QPixmap runningDotImage(bool isActive, QPointF within, qreal pixelRatio)
{
    struct Key
    {
        bool isActive;
        int x;
        int y;
        qreal pixelRatio;
        bool operator==(const Key&) const = default;
    };
    static QList<std::pair<Key, QPixmap>> images;
    // The place within a pixel is rounded to eighths, which limits the number of images: 0.3
    // becomes 2 and is drawn at 0.25, at most a sixteenth off.
    const Key key { isActive, qRound(within.x() * 8), qRound(within.y() * 8), pixelRatio };
    for (const auto& [known, image] : images) {
        if (known == key)
            return image;
    }
    // Two looks, a few places within a pixel and the screens' ratios: a handful in practice.
    if (images.size() >= 64)
        images.clear();
    // The reach of 8 gives 16 + 2 = 18, a margin of 1 on each side. The centre lies between 9 and
    // 10, so the glow ends at 18 at the furthest and is not cut.
    const int side = int(std::ceil(2 * runningDotReach)) + 2;
    // At a ratio of 2 this is 36 device pixels a side, while the drawing below still counts in the
    // 18 logical ones.
    QPixmap image(QSize(side, side) * pixelRatio);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    drawRunningDotGlow(&painter,
        QPointF(1 + runningDotReach + key.x / 8.0, 1 + runningDotReach + key.y / 8.0), isActive);
    // Painting ends before the pixmap is copied into the list, so that the copy can share its
    // data.
    painter.end();
    images.append({ key, image });
    return images.last().second;
}

} // namespace

void paintRunningDot(
    QPainter* painter, const QPointF& center, bool isActive, double pulse, bool reduceMotion)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const double r = runningDotSize / 2;
    // The centre is split into a whole place and a rest: 20.5 becomes 20 and 0.5. The image goes
    // at 20 - 9 = 11 and has its own centre at 9.5, which meets 20.5 again.
    const QPointF whole(std::floor(center.x()), std::floor(center.y()));
    const QTransform& transform = painter->worldTransform();
    // The kept image is used only under a plain shift by whole units; scaled, rotated or shifted
    // by a fraction it would be resampled, so the glow is then drawn directly.
    const bool onPixels = transform.type() <= QTransform::TxTranslate
        && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy());
    const QColor dot = runningDotColors(isActive).dot;
    const auto drawDot = [&](double opacity) {
        painter->setOpacity(opacity);
        if (onPixels) {
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            painter->drawPixmap(whole - QPointF(1 + runningDotReach, 1 + runningDotReach),
                runningDotImage(isActive, center - whole, ratio));
        } else {
            drawRunningDotGlow(painter, center, isActive);
        }
        painter->setBrush(dot);
        painter->drawEllipse(center, r, r);
    };
    if (reduceMotion) {
        drawDot(1.0);
    } else {
        // The glow belongs to this steady layer and does not breathe; the pulse adds the bare dot
        // on top. For the green dot a pulse of 0.35 covers 1 - 0.65 × 0.65, about 0.58, and a
        // pulse of 1 covers fully.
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
    // Rounded up to a whole unit, so 17.2 takes 18 and the badge is not narrower than its text.
    const double width
        = std::ceil(QFontMetricsF(VorixFont::system(pixelSize)).horizontalAdvance(*emoji));
    measured.insert(key, width);
    return width;
}

} // namespace SidebarSessionDecorations
