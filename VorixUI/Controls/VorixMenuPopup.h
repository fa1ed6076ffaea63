#pragma once

class QMenu;
class QPoint;
class QWidget;

// Opens context and action menus one way everywhere. A menu opens at the point asked, moved as
// little as needed to stay whole on the screen of the control it belongs to; opened from the
// keyboard (Space or Return on its button, the Menu key, Shift+F10), its first enabled item
// takes the keyboard focus at once, so a screen reader announces it and arrows start there; a
// submenu of that item opens only when asked (Right or Return), as it would after Down.
// GUI thread only.
namespace VorixMenuPopup {

// Opens `menu` at `globalPos` beside `anchor`; from the keyboard when the input that led here
// was a key press.
void popup(QMenu* menu, const QPoint& globalPos, const QWidget* anchor);
// The same, with the input known (a context-menu event says where it came from).
void popup(QMenu* menu, const QPoint& globalPos, const QWidget* anchor, bool fromKeyboard);

// Opens `menu` below `button` (its leading edge under the button's, or its trailing edge under
// the button's trailing edge where the screen ends first).
void popupBelow(QMenu* menu, const QWidget* button);

// Whether the last input the application took was from the keyboard rather than a pointer.
bool lastInputWasKeyboard();

} // namespace VorixMenuPopup
