/*
 * Records accessibility events through Qt's process-wide update handler and turns each one into a
 * plain value that outlives the object it concerns. The handler is a bare function with no context
 * argument, so the constructor publishes the instance and its list in two file-level pointers
 * before it switches accessibility on and installs the handler; the destructor undoes this. The
 * static helpers work on lists already taken out, so a test can filter a list, filter the result
 * again and print it with describe().
 */
#include "AccessibleEventLog.h"

#include <QWidget>

// Qt's platform accessibility starts switched off on the offscreen platform, where it drops
// every event before any handler sees it; Qt's own accessibility tests switch it on this way.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace VorixTest {

namespace {

AccessibleEventLog* activeLog = nullptr;
QList<AccessibleEventLog::Event>* activeEvents = nullptr;

void record(QAccessibleEvent* event)
{
    // Testing one pointer is enough: the constructor sets both before it installs this handler,
    // and the destructor clears them after removing it.
    if (!activeEvents)
        return;
    if (activeLog->inspector())
        activeLog->inspector()(event);
    AccessibleEventLog::Event entry;
    entry.type = event->type();
    QObject* object = event->object();
    if (!object) {
        // An event made from an interface alone carries no object, so the interface is asked. If
        // it has none either, the names and the lineage stay empty and within() never matches the
        // entry.
        if (QAccessibleInterface* iface = event->accessibleInterface())
            object = iface->object();
    }
    // A destroyed object is named only: no guard may be made on an object being deleted.
    if (event->type() != QAccessible::ObjectDestroyed)
        entry.object = object;
    entry.child = event->child();
    if (object) {
        entry.objectName = object->objectName();
        entry.className = QString::fromLatin1(object->metaObject()->className());
        // Starts at the object itself, so within() also matches events about the root. The parents
        // are gathered now because the chain cannot be walked once the object is gone.
        for (const QObject* o = object; o; o = o->parent())
            entry.lineage.append(o);
    }
    // The type tells which subclass the event is, so each cast holds only inside its own case.
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* change = static_cast<QAccessibleTextInsertEvent*>(event);
        entry.position = change->changePosition();
        entry.inserted = change->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* change = static_cast<QAccessibleTextRemoveEvent*>(event);
        entry.position = change->changePosition();
        entry.removed = int(change->textRemoved().size());
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* change = static_cast<QAccessibleTextUpdateEvent*>(event);
        entry.position = change->changePosition();
        entry.inserted = change->textInserted();
        entry.removed = int(change->textRemoved().size());
        break;
    }
    case QAccessible::TextCaretMoved:
        entry.cursor = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        entry.cursor = selection->cursorPosition();
        entry.position = selection->selectionStart();
        entry.selectionEnd = selection->selectionEnd();
        break;
    }
    default:
        break;
    }
    if (event->type() == QAccessible::StateChanged)
        entry.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    // Asked only for the kinds that carry a state or a name: asking makes the interface, and a
    // widget being destroyed has none to make.
    if (event->type() == QAccessible::StateChanged || event->type() == QAccessible::NameChanged
        || event->type() == QAccessible::ObjectShow || event->type() == QAccessible::Focus) {
        // Without a valid interface the role stays NoRole, which keeps the event out of
        // announcements().
        if (QAccessibleInterface* iface = event->accessibleInterface(); iface && iface->isValid()) {
            entry.state = iface->state();
            entry.name = iface->text(QAccessible::Name);
            entry.role = iface->role();
        }
    }
    activeEvents->append(entry);
}

QPlatformAccessibility* platformAccessibility()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

AccessibleEventLog::AccessibleEventLog()
{
    Q_ASSERT(!activeLog);
    activeLog = this;
    activeEvents = &m_events;
    // Read before the switch below, so the destructor can restore what was there.
    m_wasActive = QAccessible::isActive();
    if (QPlatformAccessibility* accessibility = platformAccessibility())
        accessibility->setActive(true);
    m_previous = QAccessible::installUpdateHandler(&record);
}

AccessibleEventLog::~AccessibleEventLog()
{
    // Comes first, so no event reaches record() while the rest is taken down.
    QAccessible::installUpdateHandler(m_previous);
    if (QPlatformAccessibility* accessibility = platformAccessibility())
        accessibility->setActive(m_wasActive);
    activeEvents = nullptr;
    activeLog = nullptr;
}

// Empties the list but leaves the member in place, so activeEvents stays valid and recording goes
// on.
QList<AccessibleEventLog::Event> AccessibleEventLog::take() { return std::exchange(m_events, {}); }

void AccessibleEventLog::setInspector(std::function<void(QAccessibleEvent*)> inspector)
{
    m_inspector = std::move(inspector);
}

QList<AccessibleEventLog::Event> AccessibleEventLog::within(
    const QList<Event>& events, const QWidget* root)
{
    QList<Event> out;
    for (const Event& event : events) {
        // Compares addresses without following them, so entries about destroyed widgets can still
        // be matched.
        if (event.lineage.contains(static_cast<const void*>(root)))
            out.append(event);
    }
    return out;
}

QList<AccessibleEventLog::Event> AccessibleEventLog::ofTypes(
    const QList<Event>& events, const QList<QAccessible::Event>& types)
{
    QList<Event> out;
    for (const Event& event : events) {
        if (types.contains(event.type))
            out.append(event);
    }
    return out;
}

QStringList AccessibleEventLog::announcements(const QList<Event>& events)
{
    QStringList said;
    for (const Event& event : events) {
        if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
            said.append(event.name);
    }
    return said;
}

QString AccessibleEventLog::describe(const QList<Event>& events)
{
    QStringList lines;
    for (const Event& event : events) {
        // A name change on a QLabel called title starts as 0x800c QLabel:title. Both names go in
        // through one arg() call, so a percent sign in the first is not taken for a placeholder.
        QString line = QStringLiteral("0x%1 %2:%3")
                           .arg(int(event.type), 4, 16, QLatin1Char('0'))
                           .arg(event.className, event.objectName);
        if (event.type == QAccessible::NameChanged)
            line += QStringLiteral(" \"") + event.name + u'"';
        lines.append(line);
    }
    return lines.join(u'\n');
}

} // namespace VorixTest
