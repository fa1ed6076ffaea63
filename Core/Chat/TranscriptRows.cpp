#include "TranscriptRows.h"

#include "Core/Chat/TranscriptStore.h"

TranscriptRows::TranscriptRows(TranscriptStore* store, QObject* parent)
    : QObject(parent)
{
    setStore(store);
}

TranscriptStore* TranscriptRows::store() const { return m_store; }

void TranscriptRows::setStore(TranscriptStore* store)
{
    if (m_connection)
        disconnect(m_connection);
    m_store = store;
    if (m_store) {
        m_connection = connect(
            m_store, &TranscriptStore::messagesChanged, this, &TranscriptRows::onMessagesChanged);
    }
    m_firstChanged = 0;
    m_pending = true;
    schedule();
}

void TranscriptRows::onMessagesChanged(qsizetype editedIndex)
{
    if (!m_store)
        return;
    const qsizetype first = editedIndex >= 0 ? editedIndex : 0;
    m_firstChanged = m_pending ? std::min(m_firstChanged, first) : first;
    m_pending = true;
    schedule();
}

void TranscriptRows::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &TranscriptRows::update, Qt::QueuedConnection);
}

std::optional<TranscriptRows::Shape> TranscriptRows::lastShape(
    const QList<ChatMessageDisplay>& messages)
{
    if (messages.isEmpty())
        return std::nullopt;
    const ChatMessageDisplay& m = messages.last();
    return Shape { m.id, int(m.role), m.isHidden, m.isStreaming, m.createdAt.toMSecsSinceEpoch(),
        m.assistantTurnID, m.modelName, m.metadata };
}

const QList<ChatTranscriptEntry>& TranscriptRows::entries()
{
    if (m_pending)
        update();
    return m_entries;
}

void TranscriptRows::update()
{
    m_scheduled = false;
    if (!m_pending)
        return;
    const QList<ChatMessageDisplay> empty;
    const QList<ChatMessageDisplay>& messages = m_store ? m_store->messages() : empty;
    const qsizetype first = apply(messages, m_store ? m_firstChanged : 0);
    Q_EMIT entriesChanged(first);
}

qsizetype TranscriptRows::apply(const QList<ChatMessageDisplay>& messages, qsizetype firstChanged)
{
    m_pending = false;
    const qsizetype count = messages.size();
    if (firstChanged >= count && count == m_messageCount) {
        m_firstChanged = count;
        return m_entries.size();
    }
    m_messageCount = count;
    // Only the last message's content grew: its place and its kind of rows are as they were.
    const std::optional<Shape> shape = lastShape(messages);
    const bool lastOnly = m_point.valid && m_point.messageCount == count
        && firstChanged >= count - 1 && shape == m_lastShape;
    m_lastShape = shape;
    m_firstChanged = count;
    qsizetype first = 0;
    QList<ChatTranscriptItem> rows;
    std::optional<QList<ChatTranscriptItem>> resumed;
    if (lastOnly) {
        first = m_point.rowCount;
        rows = ChatTranscriptBuilder::lastMessageRows(messages, m_point);
    } else if (firstChanged >= m_turnPoint.messageIndex && m_turnPoint.valid
        && m_turnPoint.rowCount <= m_entries.size()) {
        // Messages changed or came in the last turn only: its rows are built again.
        first = m_turnPoint.rowCount;
        resumed = ChatTranscriptBuilder::rowsFromTurn(messages, m_turnPoint, m_point);
    }
    if (resumed) {
        rows = std::move(*resumed);
    } else if (!lastOnly) {
        first = 0;
        rows = ChatTranscriptBuilder::build(messages, m_point, &m_turnPoint);
    }
    if (first == 0) {
        // Every row is new (another session, older pages put in front, a session cut back to its
        // newest page): the room the previous rows needed goes with them.
        m_entries = QList<ChatTranscriptEntry>();
    } else {
        m_entries.erase(m_entries.begin() + first, m_entries.end());
    }
    // Room to spare for the rows a growing reply adds, so a delta never copies the whole list.
    const qsizetype needed = first + rows.size();
    if (m_entries.capacity() < needed)
        m_entries.reserve(needed + needed / 2 + 64);
    for (ChatTranscriptItem& row : rows)
        m_entries.append(ChatTranscriptEntry::fromItem(std::move(row)));
    return first;
}
