#pragma once

#include <QtGlobal>

class QAbstractScrollArea;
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

// Makes `frame` behave as the frame of `input`: a click anywhere in it (its edge, its symbol) or
// the focus given to it focuses the input, and it is repainted when the input gains or loses the
// focus, so it can draw its ring while `input->hasFocus()`. The frame needs no focus proxy, and
// should have none: a frame left where it was made while the input moves to its place in the Tab
// chain (VorixTabOrder) would be a Tab stop of its own after the input, sending the focus back to
// it, and Tab would never leave the view.
void bindField(QWidget* frame, QLineEdit* input);

// Gives a scroll area that takes the keyboard focus its ring: drawn over its edge, above what it
// scrolls, while it has the focus from the keyboard. Binding twice does nothing more.
void bindScrollArea(QAbstractScrollArea* area);

// Gives a place the keyboard can rest on (VorixKeyboardPlace) its ring: drawn over its edge while
// it has the focus, however it got it. Binding twice does nothing more.
void bindPlace(QWidget* place);

} // namespace VorixFocusRing
