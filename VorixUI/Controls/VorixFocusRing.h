#pragma once

#include <QtGlobal>

class QLineEdit;
class QPainter;
class QRectF;
class QWidget;

// The keyboard-focus effect every focusable control draws: a two-pixel ring in `accent` inside the
// control's edge, following the control's own corner radius.
namespace VorixFocusRing {

// Whether a button-like control shows its ring: it has the focus and the focus came from the
// keyboard (Tab, a shortcut), as the platform shows it; a click alone draws no ring.
bool showsFor(const QWidget* control);

// Draws the ring inside `bounds`. On a control filled with `accent` a thin line in the background
// role runs inside the ring, so the ring stands apart from the fill.
void paint(QPainter& painter, const QRectF& bounds, qreal radius, bool onAccentFill = false);

// Makes `frame` behave as the frame of `input`: a click anywhere in it (its edge, its symbol)
// focuses the input, and it is repainted when the input gains or loses the focus, so it can draw
// its ring while `input->hasFocus()`.
void bindField(QWidget* frame, QLineEdit* input);

} // namespace VorixFocusRing
