/*
 * Queues stream events and applies them to the message in one batch per frame. Adding an event
 * starts a single-shot timer whose timeout flushes the queue; the flush also sets the next frame's
 * length from the size of the reply. The reader polls whether it owes a turn, because neither the
 * timer nor the queued reset of the reading clock runs until the event loop does.
 */
#include "StreamingReplyBatcher.h"

#include "Core/Chat/StreamingReply.h"
#include "Core/Chat/TranscriptStore.h"

#include <QTimer>

#include <algorithm>

namespace {

// The characters of the texts a delta grows.
qsizetype growingLength(const ChatMessageDisplay& message)
{
    qsizetype length = message.body.size() + message.liveReasoning.size();
    // Text and thinking segments are not counted, as their deltas also grow the body or the live
    // reasoning.
    if (message.segments) {
        for (const AssistantSegment& segment : *message.segments)
            if (const ToolUseSegment* tool = segment.asToolUse())
                length += tool->argumentsRaw ? tool->argumentsRaw->size() : 0;
    }
    return length;
}

} // namespace

StreamingReplyBatcher::StreamingReplyBatcher(
    TranscriptStore* store, QString messageID, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_messageID(std::move(messageID))
    , m_frame(new QTimer(this))
{
    m_frame->setSingleShot(true);
    m_frame->setTimerType(Qt::PreciseTimer);
    connect(m_frame, &QTimer::timeout, this, &StreamingReplyBatcher::flush);
}

StreamingReplyBatcher::~StreamingReplyBatcher() = default;

void StreamingReplyBatcher::add(Vorix::ChatStreamEvent event)
{
    m_waiting.append(std::move(event));
    ++m_readSinceTurn;
    if (!m_reading.isValid()) {
        // The call runs on the event loop's next turn, which is all it marks.
        m_reading.start();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_reading.invalidate();
                m_readSinceTurn = 0;
            },
            Qt::QueuedConnection);
    }
    if (m_frame->isActive())
        return;
    // After a quiet frame the event shows on the next turn; events coming faster wait for the
    // end of the frame.
    const qint64 since = m_sinceApplied.isValid() ? m_sinceApplied.elapsed() : m_frameLength;
    // With a 16 ms frame, 5 ms after the last flush the wait is 11 ms; after 20 ms it is clamped
    // to 0.
    const int wait = int(std::clamp<qint64>(m_frameLength - since, 0, m_frameLength));
    // The timer cannot fire while the reader holds the thread, so owesTurn checks this deadline
    // instead.
    m_due.setRemainingTime(wait, Qt::PreciseTimer);
    m_frame->start(wait);
}

bool StreamingReplyBatcher::owesTurn() const
{
    return (!m_waiting.isEmpty() && m_due.hasExpired()) || m_readSinceTurn >= eventsPerTurn
        || (m_reading.isValid() && m_reading.elapsed() >= frameMilliseconds);
}

void StreamingReplyBatcher::flush()
{
    m_frame->stop();
    if (m_waiting.isEmpty())
        return;
    const QList<Vorix::ChatStreamEvent> events = std::exchange(m_waiting, {});
    m_sinceApplied.start();
    if (!m_store)
        return;
    StreamingReply::applyStreamEvents(*m_store, events, m_messageID);
    const QList<ChatMessageDisplay>& messages = m_store->messages();
    qsizetype index = messages.size() - 1;
    if (index < 0 || messages[index].id != m_messageID)
        index = m_store->indexOfMessage(m_messageID);
    // The division drops the remainder: 200000 characters give 3 frames, 48 ms, and anything below
    // 131072 stays at 16 ms.
    if (index >= 0)
        m_frameLength = frameMilliseconds
            * std::max<qint64>(1, growingLength(messages[index]) / charactersPerFrame);
}
