#pragma once

#include "Core/Chat/ChatSessionSummary.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;
class QPointF;
class QRectF;

// The small marks of a session row, painted by the list delegates and menus of the desktop
// sidebar and the sessions sheet: the colour label bar, the running dot and the emoji badge.
namespace SidebarSessionDecorations {

// The colour of a label and its localised name.
QColor labelColor(SessionColorLabel label);
QString labelName(SessionColorLabel label);

// A 3-wide rounded bar at the leading edge of `row`, 5 in from its top and bottom; nothing for
// no label.
void paintColorIndicator(
    QPainter* painter, const QRectF& row, std::optional<SessionColorLabel> label);

// The running dot, 10 across, centred on `center`: white on a selected row, else green, with a
// glow. `pulse` is the animated layer's opacity (0.35 to 1); with reduced motion the dot is drawn
// still and opaque.
void paintRunningDot(
    QPainter* painter, const QPointF& center, bool isActive, double pulse, bool reduceMotion);
inline constexpr double runningDotSize = 10;
// How far from its centre the running dot draws, its glow included.
inline constexpr double runningDotReach = runningDotSize / 2 + 3;

// The emoji badge's width in the row's font of 13, 0 for no or an empty emoji (a string of
// spaces is drawn as it is).
double emojiBadgeWidth(const std::optional<QString>& emoji, int pixelSize = 13);

} // namespace SidebarSessionDecorations
