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

    // Gives Qt `factory` the first time it is asked for it; later calls change nothing.
    static void installFactoryOnce(QAccessible::InterfaceFactory factory);

    // Whether anyone hears the events: an observer, or assistive technology.
    bool listening() const;
    void send(QAccessibleEvent* event) const;
    void setObserver(Observer observer) { m_observer = observer; }

private:
    Observer m_observer = nullptr;
};
