/*
 * Holds one session's messages with its error and loading state, and emits signals as they change.
 * Message signals carry the index touched, or -1 when any message may differ, which lets
 * TranscriptRows rebuild only the end of its rows. Errors have two layers: a standing one, and a
 * transient one that can cover it until cleared. A serial counts the errors set, so a finished
 * load can tell whether one arrived after it began.
 */
#include "TranscriptStore.h"

#include "Core/Chat/PendingMessageStore.h"

namespace {

constexpr qint64 kMaximumCapCeiling = 500;

// Compares before storing, and the result tells the caller whether to emit. Signals thus go out
// after the new value is in place.
template <typename T> bool assign(T& field, const T& value)
{
    const bool changed = !(field == value);
    field = value;
    return changed;
}

} // namespace

// lastError is copied and then moved, so m_lastError must be declared before m_standingError in
// the class: members initialise in declaration order.
TranscriptStore::TranscriptStore(QString sessionID, PendingMessageStore* pendingStore,
    QList<ChatMessageDisplay> messages, std::optional<UserErrorMessage> lastError, bool isLoading,
    bool hasMoreOlderMessages, bool isLoadingOlderMessages, bool localToolsAvailable,
    QObject* parent)
    : QObject(parent)
    , m_sessionID(std::move(sessionID))
    , m_pendingStore(pendingStore)
    , m_messages(std::move(messages))
    , m_lastError(lastError)
    , m_standingError(std::move(lastError))
    , m_isLoading(isLoading)
    , m_hasMoreOlderMessages(hasMoreOlderMessages)
    , m_isLoadingOlderMessages(isLoadingOlderMessages)
    , m_localToolsAvailable(localToolsAvailable)
{
}

PendingMessageStore* TranscriptStore::pendingStore() const { return m_pendingStore; }

QList<ChatMessageDisplay> TranscriptStore::withRoomToGrow(
    const QList<ChatMessageDisplay>& first, const QList<ChatMessageDisplay>& second)
{
    const qsizetype count = first.size() + second.size();
    QList<ChatMessageDisplay> list;
    // For 100 messages this reserves 214 places (100 + 50 + 64).
    list.reserve(count + count / 2 + 64);
    list.append(first);
    list.append(second);
    return list;
}

void TranscriptStore::setMessages(const QList<ChatMessageDisplay>& messages)
{
    if (m_messages == messages)
        return;
    // With 100 messages, 41 free places (25 + 16) are enough to keep the given list instead of
    // copying it into a roomier one.
    const bool hasRoom = messages.capacity() - messages.size() >= messages.size() / 4 + 16;
    m_messages = messages.isEmpty() || hasRoom ? messages : withRoomToGrow(messages);
    Q_EMIT messagesChanged(-1);
}

void TranscriptStore::prependMessages(const QList<ChatMessageDisplay>& older)
{
    if (older.isEmpty())
        return;
    // Indexes shift: after 50 older messages, the one at 0 is at 50.
    m_messages = withRoomToGrow(older, m_messages);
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

// Unlike editMessage, this emits only if edit returns true, so edit must report each change it
// makes or the rows go stale.
void TranscriptStore::changeMessage(
    qsizetype index, const std::function<bool(ChatMessageDisplay&)>& edit)
{
    if (index < 0 || index >= m_messages.size())
        return;
    if (edit(m_messages[index]))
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

std::optional<QString> TranscriptStore::lastError() const
{
    return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
}

void TranscriptStore::setLastError(const std::optional<UserErrorMessage>& error)
{
    // Clearing an error does not raise the serial.
    if (error)
        ++m_errorSerial;
    m_standingError = error;
    m_lastErrorIsTransient = false;
    showError(error);
}

void TranscriptStore::setTransientError(const UserErrorMessage& error, bool endsActionError)
{
    // Without this reset, the standing error comes back in clearTransientError.
    if (endsActionError)
        m_standingError.reset();
    ++m_errorSerial;
    m_lastErrorIsTransient = true;
    showError(error);
}

void TranscriptStore::clearTransientError()
{
    if (!m_lastErrorIsTransient)
        return;
    m_lastErrorIsTransient = false;
    showError(m_standingError);
}

void TranscriptStore::showError(const std::optional<UserErrorMessage>& error)
{
    if (assign(m_lastError, error))
        Q_EMIT lastErrorChanged();
}

void TranscriptStore::clearFailureOlderThanLoad()
{
    // Equal serials mean no error was set since loading began. A load that starts at 3 and fails
    // ends at 4, so its own error stays.
    if (m_errorSerial == m_errorSerialAtLoad)
        setLastError(std::nullopt);
}

void TranscriptStore::setIsLoading(bool loading)
{
    // Marked only on the change to loading; a repeated true would make errors from the running
    // load look older than it.
    if (loading && !m_isLoading)
        m_errorSerialAtLoad = m_errorSerial;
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
    // With 620 messages the target is 500; a later list of 80 does not lower the ceiling.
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
