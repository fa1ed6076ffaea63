#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

class QAbstractButton;
class QWidget;

// Makes a composite widget one element for assistive technology: it reports its accessible name
// and no children, so a reader announces "title. description" once instead of each text.
namespace VorixAccessibleElement {

void install(QWidget* widget, QAccessible::Role role);

// The role of what a screen reader is to speak as it appears, wherever the keyboard is (an
// announcement, a notice read out when shown): a notification. Orca 43 (Debian 12's) speaks a
// notification as it shows; an alert it speaks only as a window that takes the keyboard.
inline constexpr QAccessible::Role spokenWhenShown = QAccessible::Notification;

// Reports a button with another role and the state that goes with it: a page tab is selected
// while checked (or, not checkable, while setSelected says so), a check box or a toggle button is
// checked while checked. Its action presses it (toggles a check box), and a change of its checked
// state is announced (a tab's as a change of its selection). Call it before the button's first
// change of state: Qt makes and keeps the interface at the first announcement.
void installButton(QAbstractButton* button, QAccessible::Role role);

// Selects or deselects a page tab that is not checkable, and announces the change. A tab is
// better not checkable: Qt announces a checkable button's every check as a change of a checked
// state, which a tab does not have, so a reader hears "not checked" on both tabs of a switch.
void setSelected(QAbstractButton* tab, bool selected);
bool isSelected(const QAbstractButton* tab);

// For a button that paints its own text: the text reads as written (Qt would drop an `&` as a
// mnemonic mark) and an `&` in it grabs no Alt shortcut. A button with a role of its own from
// installButton reads its text as written too.
void keepLiteralText(QAbstractButton* button);

// Reports `widget` (a disclosure row or an expand button) as expandable and whether it is
// expanded now, and announces the change to assistive technology.
void setExpanded(QWidget* widget, bool expanded);

// Reports a button busy (a write it started is on its way) or not, and, with `announce`, tells
// assistive technology of the change. The first call gives the button an interface that reports
// the state: make it as the button is made, before Qt keeps another.
void setBusy(QWidget* widget, bool busy, bool announce);

// The interface behind such an element, for composites that report more (a state, an action).
class Leaf : public QAccessibleWidget
{
public:
    Leaf(QWidget* widget, QAccessible::Role role);
    int childCount() const override;
    QAccessibleInterface* child(int) const override;
    int indexOfChild(const QAccessibleInterface*) const override;
    QString text(QAccessible::Text kind) const override;
};

} // namespace VorixAccessibleElement
