#pragma once

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// At most one running reply per key (a session id). Starting a reply for a key cancels the one
// that may still run for it; a reply that ends removes its own entry only, never a newer one
// that replaced it. GUI thread only.
class ChatStreamingService
{
public:
    using Operation = std::function<QCoro::Task<void>(Vorix::CancelToken)>;

    struct Handle
    {
        quint64 id = 0;
        Vorix::CancelToken cancel;
    };

    ChatStreamingService();
    ~ChatStreamingService();

    // Cancels the key's running reply, then starts `operation` with a token of its own.
    Handle start(const QString& key, Operation operation);
    std::optional<Handle> task(const QString& key) const;
    // Cancels and forgets the key's reply; a key without one is ignored.
    void cancel(const QString& key);
    void cancelAll();
    qsizetype count() const { return m_tasks.size(); }
    QSet<QString> activeKeys() const;

private:
    QHash<QString, Handle> m_tasks;
    quint64 m_nextID = 1;
    // Replies that outlive the service skip their removal.
    std::shared_ptr<bool> m_alive;
};
