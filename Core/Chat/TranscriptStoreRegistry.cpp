/*
 * Keeps transcript stores in a hash by session id and makes a missing one on demand. Activating a
 * session goes through the same lookup, so its store exists before the change of active id is
 * announced.
 */
#include "TranscriptStoreRegistry.h"

#include "Core/Chat/TranscriptStore.h"

TranscriptStoreRegistry::TranscriptStoreRegistry(PendingMessageStore* pendingStore, QObject* parent)
    : QObject(parent)
    , m_pendingStore(pendingStore)
{
}

TranscriptStore* TranscriptStoreRegistry::store(const QString& sessionID)
{
    if (TranscriptStore* existing = m_stores.value(sessionID))
        return existing;
    auto* created = new TranscriptStore(
        sessionID, m_pendingStore, {}, std::nullopt, false, false, false, true, this);
    // Inserted before the signal, so a slot that asks for this id finds the store instead of
    // making a second.
    m_stores.insert(sessionID, created);
    Q_EMIT storesChanged();
    return created;
}

TranscriptStore* TranscriptStoreRegistry::activate(const QString& sessionID)
{
    TranscriptStore* result = store(sessionID);
    if (m_activeSessionID != sessionID) {
        m_activeSessionID = sessionID;
        Q_EMIT activeSessionIDChanged();
    }
    return result;
}

TranscriptStore* TranscriptStoreRegistry::activeStore() const
{
    return m_activeSessionID ? m_stores.value(*m_activeSessionID) : nullptr;
}
