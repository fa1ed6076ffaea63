#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

// Where the keyboard goes when the control that holds it leaves the screen.
//
// Qt hands the keyboard of a control that is hidden on to the next control of the window's Tab
// chain, and drops it when the control is deleted: after a refresh took a row away under the
// user, the next Space or Return pressed a control the user never chose (another item's button,
// a tab). Here whatever removes or rebuilds a control under the keyboard (a refresh, an item
// leaving, a page or layout switched, a row built anew) chooses its next place:
// - a view that builds a control anew for the same thing hands the keyboard to it (handOver);
// - anything else leaves it on the nearest place around the control that acts on no key: a card,
//   a list, a page its view marked (mark), else the nearest widget around it still shown.
// The invariant, for every widget of the application: once the control holding the keyboard is
// hidden or deleted, the keyboard is on a control that stands for the same thing or on a place,
// never on another control, so keys typed meanwhile press nothing the user did not choose. A
// place that holds the keyboard draws the focus ring, is read by its name, takes no Space, Return,
// Enter or Select (not even as a sheet's confirmation; nor does any widget without a focus policy
// that was given the keyboard, as Qt gives it to a page switched to), and Tab goes on from it
// into the controls inside it. One filter on the application keeps the rule from its start. GUI
// thread only.
//
// The same holds for the control a window in front of it (a sheet) will give the keyboard back
// to: whatever closes that window, the user's answer or something under the keyboard (what it
// showed left, its opener was rebuilt or hidden, the layout switched), the keyboard goes to the
// control if it is still shown, else to the control built anew for the same thing, else to the
// place around where the control stood (Spot); never to the first control of the window.
namespace VorixKeyboardPlace {

// Marks `place` as somewhere the keyboard may rest, named `name` for assistive technology (an
// empty name keeps the one it has). Marking twice only renames.
void mark(QWidget* place, const QString& name);
bool isPlace(const QWidget* widget);

// Where the keyboard goes if `leaving` leaves the screen now: the nearest shown place around it,
// else the nearest shown widget around it (its window at last).
QWidget* placeFor(const QWidget* leaving);

// Whether the keyboard is in `widget` (on it or on a widget inside it).
bool holdsKeyboard(const QWidget* widget);
// The same, or the control its window gives the keyboard to once active again is in `widget`
// (the window is behind another, a sheet or a menu): what whoever rebuilds or removes `widget`
// has to take care of.
bool keepsKeyboard(const QWidget* widget);

// Moves the keyboard out of `leaving` to its place now, if it is there (or, in a window behind a
// sheet, if it is what the window gives the keyboard to once active again); whether it moved.
// For a view that says what happened once the keyboard is out (the item it belonged to left).
bool leave(QWidget* leaving);

// Hands the keyboard from `from` (if it is there, or is what its window gives the keyboard to:
// keepsKeyboard) to `to`, a control built anew for the same thing: now when `to` is shown, else
// on the place meanwhile and on `to` once it shows.
// A spot waiting for `from` (Spot) is taken over by `to` either way.
void handOver(QWidget* from, QWidget* to);

// A control the keyboard is to come back to later, once a window in front of it goes. Built anew
// for the same thing, the control is followed: by handOver, or by standing where it stood (the
// same names around it, the same kind, the same place among such controls of its window).
class Spot
{
public:
    Spot() = default;
    explicit Spot(QWidget* control);
    ~Spot();
    Spot(const Spot&) = delete;
    Spot& operator=(const Spot&) = delete;

    void set(QWidget* control);
    QWidget* control() const { return m_control; }
    bool isEmpty() const { return !m_control && m_around.isEmpty(); }
    // Where the keyboard goes now: the control while it is shown and enabled; else the control
    // that took over from it; else the nearest shown place around where it stood, else the
    // nearest shown widget there; none when all of it is gone.
    QWidget* target() const;

private:
    friend void handOver(QWidget* from, QWidget* to);
    QWidget* successor() const;

    QPointer<QWidget> m_control;
    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_around;
    QString m_path;
    QString m_kind;
    int m_ordinal = -1;
};

} // namespace VorixKeyboardPlace
