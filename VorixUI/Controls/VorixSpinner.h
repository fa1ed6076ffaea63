#pragma once

class QColor;
class QPainter;
class QRectF;

// The small indeterminate progress indicator: a three-quarter ring that the caller turns by
// `angle` degrees on a timer. One painting for the transcript, the composer and the notices.
namespace VorixSpinner {

void paint(QPainter* painter, const QRectF& rect, int angle, const QColor& color);

} // namespace VorixSpinner
