#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

class VaultManagementController;

// Turns a vault event pushed by the backend ({"type":"vault_event","event_id":...,"kind":...})
// into a waiting request of a vault controller, so the dispense sheet shows it without waiting
// for the next poll. It does not keep the controller alive: once the controller is gone, events
// are still accepted and have no effect. Main thread.
class VaultEventCenter : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit VaultEventCenter(VaultManagementController* controller, QObject* parent = nullptr);

    VaultManagementController* controller() const { return m_controller; }
    // The time a request built from an event is stamped with (tests fix it).
    void setClock(Clock clock);

    // Whether `event` is a vault event: its "type" text is "vault_event" and it has a non-empty
    // "event_id" text. An accepted event queues a dispense request under that id whose tool is
    // the "kind" text (else "authorization_request"); the controller skips an id that is already
    // waiting or decided, and the event still counts as accepted.
    bool handle(const QJsonObject& event);

private:
    QPointer<VaultManagementController> m_controller;
    Clock m_clock;
};
