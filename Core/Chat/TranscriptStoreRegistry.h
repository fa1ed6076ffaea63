#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class PendingMessageStore;
class TranscriptStore;

// One transcript store per session id, made on first use and kept for the registry's life, and
// the active session whose store the chat pane shows.
class TranscriptStoreRegistry : public QObject
{
    Q_OBJECT
public:
    explicit TranscriptStoreRegistry(PendingMessageStore* pendingStore, QObject* parent = nullptr);

    const QHash<QString, TranscriptStore*>& stores() const { return m_stores; }
    const std::optional<QString>& activeSessionID() const { return m_activeSessionID; }
    PendingMessageStore* pendingStore() const { return m_pendingStore; }

    // The store of that id, made (and announced) when there is none yet.
    TranscriptStore* store(const QString& sessionID);
    // `store` for the id, then it becomes the active session.
    TranscriptStore* activate(const QString& sessionID);
    // The store of the active session; null when none is active or it has no store.
    TranscriptStore* activeStore() const;

Q_SIGNALS:
    void storesChanged();
    void activeSessionIDChanged();

private:
    PendingMessageStore* m_pendingStore;
    QHash<QString, TranscriptStore*> m_stores;
    std::optional<QString> m_activeSessionID;
};
