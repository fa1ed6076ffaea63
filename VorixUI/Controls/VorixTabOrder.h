#pragma once

#include <QList>

class QWidget;

// The Tab chain in reading order. Qt chains controls in the order they were made, so a row built
// after a refresh lands at the end of the window's chain; these functions chain the controls
// inside a view in the order of its layouts instead (top to bottom, leading to trailing; a
// column without a layout in the order of its children), which is the order a reader meets
// them on screen. A focusable scroll container met on the way gets its focus ring
// (VorixFocusRing::bindScrollArea). GUI thread only.
namespace VorixTabOrder {

// The controls inside `root` that Tab can reach, in reading order. A control's own insides (a
// spin box's field) count as the control; a scroll container counts and so do the controls in it.
QList<QWidget*> readingOrder(QWidget* root);

// Chains the controls inside `root` in reading order, leaving the rest of the window's chain
// as it was. Nothing changes when the chain is in order already. A scroll area inside `root`
// that takes the focus keeps its Tab stop only while nothing inside it can take the focus.
void follow(QWidget* root);

// Keeps `root`'s chain in reading order for as long as it lives: whenever controls are added,
// moved or rebuilt inside it, the order is put right once the event loop is idle.
void keep(QWidget* root);

// Gives `control` the keyboard focus once the event loop has shown it: a control built anew by a
// refresh takes over the focus of the one it replaces. Nothing happens if it is gone or hidden
// by then.
void focusWhenShown(QWidget* control);

} // namespace VorixTabOrder
