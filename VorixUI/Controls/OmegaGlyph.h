#pragma once

#include <QPainterPath>
#include <QRectF>

// The outline of the brand mark's calligraphic omega. It is drawn in a square design space of
// 1300 units (x to the right, y down), kept as an SVG in the resources (":/brand/omega.svg"):
// four closed subpaths, the two halves of the bowl, the tail of the right foot and the join
// between foot and tail.
namespace OmegaGlyph {

inline constexpr double designSide = 1300;

// The outline in design units.
const QPainterPath& designPath();

// The outline scaled to the largest square that fits `rect`, centred in it: side = the smaller
// of width and height, scale = side / 1300.
QPainterPath path(const QRectF& rect);

} // namespace OmegaGlyph
