#pragma once

#include <QAccessible>

// Where a widget that paints its children (elements with no widget of their own) hands the
// events about them: on to assistive technology, and to an observer, which sees every event
// also where the platform has no accessibility (the tests' offscreen platform). Each kind of such
// widget keeps a relay of its own, so an observer hears only the events of the kind it watches.
class VorixAccessibleEventRelay
{
public:
    using Observer = void (*)(QAccessibleEvent*);

    // Gives Qt `factory` the first time it is asked for it; later calls change nothing. Every
    // factory of the application is given here. What its interfaces promise: each answers every
    // question of every interface it offers at every moment of its widget's life, also from
    // inside the widget's constructor and destructor, where Qt's bridge asks about the events it
    // sends there and then. An interface reads its widget only while the widget is of its own
    // class (qobject_cast, never static_cast: once the widget's destructor has run it is a plain
    // widget), and reads what the widget holds only once the widget made it; until then and
    // after, it answers as an empty widget of its role and takes no edit or action.
    static void installFactoryOnce(QAccessible::InterfaceFactory factory);

    // Whether anyone hears the events: an observer, or assistive technology.
    bool listening() const;
    void send(QAccessibleEvent* event) const;
    void setObserver(Observer observer) { m_observer = observer; }

private:
    Observer m_observer = nullptr;
};
