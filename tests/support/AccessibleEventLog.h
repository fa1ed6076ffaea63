#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace VorixTest {

// Every accessibility event Qt hands to assistive technology while the log lives, recorded
// instead of sent (QAccessible::installUpdateHandler), so a test can check what a screen reader
// would hear. Accessibility is switched on meanwhile. One log at a time; GUI thread only.
class AccessibleEventLog
{
public:
    struct Event
    {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        // Named when recorded: the object may be gone when the test looks.
        QString objectName;
        QString className;
        int child = -1;
        // For a state change: which states changed, and the object's state just after.
        QAccessible::State changed;
        QAccessible::State state;
        // For a name change, an object shown and a focus event: the name just after.
        QString name;
        // For an object shown and a focus event: its role then.
        QAccessible::Role role = QAccessible::NoRole;
        // For a change of text: where it is, what was put in and how many letters were taken
        // out. For a caret move or a selection: the caret, and the selection's ends.
        int position = -1;
        QString inserted;
        int removed = 0;
        int cursor = -1;
        int selectionEnd = -1;
        // The object and its parents when recorded, compared by address only.
        QList<const void*> lineage;
    };

    AccessibleEventLog();
    ~AccessibleEventLog();
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    // The events recorded since the last take, and forgets them.
    QList<Event> take();
    // Called with every event as it comes, before it is recorded: there and then, as Qt's
    // platform bridge asks the event's interface about it.
    void setInspector(std::function<void(QAccessibleEvent*)> inspector);
    const std::function<void(QAccessibleEvent*)>& inspector() const { return m_inspector; }
    // Of `events`, those about `root` or a widget inside it (or gone since, made inside it).
    static QList<Event> within(const QList<Event>& events, const QWidget* root);
    // Of `events`, those of the given types.
    static QList<Event> ofTypes(const QList<Event>& events, const QList<QAccessible::Event>& types);
    // What a screen reader reads out by itself, wherever the focus is: the names of the
    // notifications shown among `events`, in order.
    static QStringList announcements(const QList<Event>& events);
    // One line per event, for failure messages.
    static QString describe(const QList<Event>& events);

private:
    QList<Event> m_events;
    std::function<void(QAccessibleEvent*)> m_inspector;
    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
};

} // namespace VorixTest
