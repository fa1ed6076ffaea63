#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class PendingMessageStore;
class QWidget;

// What the signed-in window says to assistive technology by itself, wherever the keyboard is:
// that the connection to the service was lost, that it is back, and that a message could not be
// sent. Each is said once, when it happens, from the state the controllers publish; the quiet
// refreshes that go on failing while the service is away say nothing. GUI thread only.
class ShellAnnouncements : public QObject
{
    Q_OBJECT
public:
    // `host`: a widget of the window that speaks; `pending`, the chat's unsent messages (may be
    // null).
    ShellAnnouncements(PendingMessageStore* pending, QWidget* host);

private:
    void reachabilityChanged();
    void pendingChanged(const QString& sessionID);
    QSet<QString> sendingRequests(const QString& sessionID) const;

    QPointer<QWidget> m_host;
    QPointer<PendingMessageStore> m_pending;
    // The service had answered, then stopped: told as lost, to be told when it is back.
    bool m_reachable = false;
    bool m_toldLost = false;
    // The messages of each session still waiting for the service to take them.
    QHash<QString, QSet<QString>> m_sending;
};
