#pragma once

class QKeyEvent;
class QWidget;

// A control that started a write stays busy until the write ends: shown where it was, focusable
// and focused if it had the focus, but inert. It takes no press (pointer, Space, Return, Enter,
// Select, an assistive action) and, holding a value to pick (a list), no key or wheel that picks
// another; it looks unavailable, and reports itself busy to assistive technology. Hiding or
// disabling it instead would move the keyboard focus on to the next control, so a second key meant
// for it would press whatever follows (a tab, a row). Keys that move the focus still work. GUI
// thread only.
namespace VorixBusyControl {

// Makes `control` busy or live again. Call it once as the control is made (with false), before
// any announcement about it, so assistive technology keeps one object for it.
void setBusy(QWidget* control, bool busy);
bool isBusy(const QWidget* control);
// Whether the control should be painted as unavailable: disabled, or busy.
bool looksInert(const QWidget* control);
// Whether `key` presses a control that has the keyboard (Space, Return, Enter, Select).
bool pressesControl(const QKeyEvent* key);

} // namespace VorixBusyControl
