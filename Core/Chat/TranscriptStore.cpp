#include "TranscriptStore.h"

#include "Core/Chat/PendingMessageStore.h"

namespace {

constexpr qint64 kMaximumCapCeiling = 500;

template <typename T> bool assign(T& field, const T& value)
{
    const bool changed = !(field == value);
    field = value;
    return changed;
}

} // namespace

TranscriptStore::TranscriptStore(QString sessionID, PendingMessageStore* pendingStore,
    QList<ChatMessageDisplay> messages, std::optional<QString> lastError, bool isLoading,
    bool hasMoreOlderMessages, bool isLoadingOlderMessages, bool localToolsAvailable,
    QObject* parent)
    : QObject(parent)
    , m_sessionID(std::move(sessionID))
    , m_pendingStore(pendingStore)
    , m_messages(std::move(messages))
    , m_lastError(std::move(lastError))
    , m_isLoading(isLoading)
    , m_hasMoreOlderMessages(hasMoreOlderMessages)
    , m_isLoadingOlderMessages(isLoadingOlderMessages)
    , m_localToolsAvailable(localToolsAvailable)
{
}

PendingMessageStore* TranscriptStore::pendingStore() const { return m_pendingStore; }

void TranscriptStore::setMessages(const QList<ChatMessageDisplay>& messages)
{
    if (assign(m_messages, messages))
        Q_EMIT messagesChanged(-1);
}

void TranscriptStore::editMessages(const std::function<void(QList<ChatMessageDisplay>&)>& edit)
{
    edit(m_messages);
    Q_EMIT messagesChanged(-1);
}

void TranscriptStore::editMessage(
    qsizetype index, const std::function<void(ChatMessageDisplay&)>& edit)
{
    if (index < 0 || index >= m_messages.size())
        return;
    edit(m_messages[index]);
    Q_EMIT messagesChanged(index);
}

void TranscriptStore::appendMessage(const ChatMessageDisplay& message)
{
    m_messages.append(message);
    Q_EMIT messagesChanged(m_messages.size() - 1);
}

qsizetype TranscriptStore::indexOfMessage(const QString& messageID) const
{
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i].id == messageID)
            return i;
    }
    return -1;
}

void TranscriptStore::setLastError(const std::optional<QString>& error)
{
    m_lastErrorIsTransient = false;
    if (assign(m_lastError, error))
        Q_EMIT lastErrorChanged();
}

void TranscriptStore::setTransientError(const QString& error)
{
    setLastError(error);
    m_lastErrorIsTransient = true;
}

void TranscriptStore::clearTransientError()
{
    if (m_lastErrorIsTransient)
        setLastError(std::nullopt);
}

void TranscriptStore::setIsLoading(bool loading)
{
    if (assign(m_isLoading, loading))
        Q_EMIT isLoadingChanged();
}

void TranscriptStore::setHasMoreOlderMessages(bool more)
{
    if (assign(m_hasMoreOlderMessages, more))
        Q_EMIT hasMoreOlderMessagesChanged();
}

void TranscriptStore::setIsLoadingOlderMessages(bool loading)
{
    if (assign(m_isLoadingOlderMessages, loading))
        Q_EMIT isLoadingOlderMessagesChanged();
}

void TranscriptStore::setLocalToolsAvailable(bool available)
{
    if (assign(m_localToolsAvailable, available))
        Q_EMIT localToolsAvailableChanged();
}

void TranscriptStore::raiseCapToLoadedCount()
{
    const qint64 target = std::min<qint64>(m_messages.size(), kMaximumCapCeiling);
    if (target <= m_effectiveCapCeiling)
        return;
    m_effectiveCapCeiling = target;
    Q_EMIT effectiveCapCeilingChanged();
}

QList<ChatComposeAttachment> TranscriptStore::composeAttachments(const QString& messageID) const
{
    if (!m_pendingStore)
        return {};
    return m_pendingStore->composeAttachments(m_sessionID, messageID);
}
