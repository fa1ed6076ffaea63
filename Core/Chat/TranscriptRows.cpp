#include "TranscriptRows.h"

#include "Core/Chat/TranscriptStore.h"

TranscriptRows::TranscriptRows(TranscriptStore* store, QObject* parent)
    : QObject(parent)
{
    setStore(store);
}

void TranscriptRows::setStore(TranscriptStore* store)
{
    if (m_connection)
        disconnect(m_connection);
    m_store = store;
    if (m_store) {
        m_connection = connect(
            m_store, &TranscriptStore::messagesChanged, this, &TranscriptRows::onMessagesChanged);
    }
    m_fullPending = true;
    schedule();
}

void TranscriptRows::onMessagesChanged(qsizetype editedIndex)
{
    if (!m_store)
        return;
    const bool lastOnly = editedIndex >= 0 && editedIndex == m_store->messages().size() - 1
        && m_point.valid && m_point.messageCount == m_store->messages().size();
    if (lastOnly)
        m_lastPending = true;
    else
        m_fullPending = true;
    schedule();
}

void TranscriptRows::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &TranscriptRows::update, Qt::QueuedConnection);
}

std::optional<TranscriptRows::Shape> TranscriptRows::lastShape(const TranscriptStore* store)
{
    if (!store || store->messages().isEmpty())
        return std::nullopt;
    const ChatMessageDisplay& m = store->messages().last();
    return Shape { m.id, int(m.role), m.isHidden, m.isStreaming, m.createdAt.toMSecsSinceEpoch(),
        m.assistantTurnID, m.modelName, m.metadata };
}

const QList<ChatTranscriptEntry>& TranscriptRows::entries()
{
    if (m_fullPending || m_lastPending)
        update();
    return m_entries;
}

void TranscriptRows::update()
{
    m_scheduled = false;
    if (!m_fullPending && !m_lastPending)
        return;
    const QList<ChatMessageDisplay> empty;
    const QList<ChatMessageDisplay>& messages = m_store ? m_store->messages() : empty;
    // Only the last message's content grew: its place and its kind of rows are as they were.
    const std::optional<Shape> shape = lastShape(m_store);
    const bool lastOnly = !m_fullPending && m_lastPending && shape == m_lastShape;
    m_fullPending = false;
    m_lastPending = false;
    m_lastShape = shape;
    qsizetype first = 0;
    QList<ChatTranscriptItem> rows;
    if (lastOnly) {
        first = m_point.rowCount;
        rows = ChatTranscriptBuilder::lastMessageRows(messages, m_point);
        m_entries.erase(m_entries.begin() + first, m_entries.end());
    } else {
        rows = ChatTranscriptBuilder::build(messages, m_point);
        m_entries.clear();
    }
    // Room to spare for the rows a growing reply adds, so a delta never copies the whole list.
    const qsizetype needed = first + rows.size();
    if (m_entries.capacity() < needed)
        m_entries.reserve(needed + needed / 2 + 64);
    for (ChatTranscriptItem& row : rows)
        m_entries.append(ChatTranscriptEntry::fromItem(std::move(row)));
    Q_EMIT entriesChanged(first);
}
