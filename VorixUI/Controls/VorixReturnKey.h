#pragma once

class QAbstractButton;

// Return and Enter press the focused button as Space does, in every window of the application:
// Qt's buttons take only Space (a push button takes Return only as a dialog's default), so a
// keyboard user pressing Return on "New session" or a skill's row got nothing. One rule for the
// whole application, sheets included: a checkable button (a switch, a tab) is toggled by Space
// alone, and a destructive button, or one that shows as unavailable or busy, is never pressed by
// Return, even focused. Watching starts with the application. GUI thread only.
namespace VorixReturnKey {

// Whether Return on `button`, focused, presses it.
bool presses(const QAbstractButton* button);

} // namespace VorixReturnKey
