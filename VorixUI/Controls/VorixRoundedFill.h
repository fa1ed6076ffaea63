#pragma once

#include <QtGlobal>

class QColor;
class QWidget;

// The plain rounded shape many panels paint behind their content: a track, a banner, a block,
// a tile. Called from the widget's own paintEvent; antialiased.
namespace VorixRoundedFill {

// Fills the widget's whole rect with corners of `radius`.
void paint(QWidget* widget, qreal radius, const QColor& fill);
// Fills and outlines it with a one-pixel line, inset half a pixel so the line falls on whole
// pixels and is not cut at the edge.
void paintOutlined(QWidget* widget, qreal radius, const QColor& fill, const QColor& outline);

} // namespace VorixRoundedFill
