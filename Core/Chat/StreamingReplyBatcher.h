#pragma once

#include "API/ChatStreamEvent.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class TranscriptStore;

// The events of one streamed reply on their way into its message (StreamingReply). Events that
// arrive together, from a backend, proxy or reconnect that hands on what it buffered or a model
// faster than the window, are applied as one change of the message at most once per frame, so
// the store's readers redo their work once a frame however many deltas came. The reply loop hands
// over each event as it reads it; once the frame is due, or it has read for a frame's time or
// `eventsPerTurn` events without the event loop turning, it gives the event loop a turn
// (`owesTurn`, then Vorix::nextTurn), in which the frame's events are applied, the window paints
// and a Stop, a close or a quit signal is handled: a reply that waits whole in the connection is
// read across turns instead of in one, on a fast machine as on a slow one. Whatever arrives after
// a quiet frame is applied on the next turn. Events keep their order: the reply built in frames
// is the reply built event by event.
//
// A change copies the reply's growing text whole (the transcript's readers share it, and a shared
// text that grows is copied), so a long reply's frames are longer: a frame's time for every
// `charactersPerFrame` characters of its text. What its changes cost the window in a second, and
// so per delta, stays what a short reply's cost, and a reply of a megabyte still shows four times
// a second. GUI thread only; owned by the reply loop.
class StreamingReplyBatcher : public QObject
{
public:
    static constexpr int frameMilliseconds = 16;
    static constexpr qsizetype charactersPerFrame = qsizetype(1) << 16;
    static constexpr int eventsPerTurn = 256;

    StreamingReplyBatcher(TranscriptStore* store, QString messageID, QObject* parent = nullptr);
    ~StreamingReplyBatcher() override;

    // Keeps the event for the frame's change.
    void add(Vorix::ChatStreamEvent event);
    // Applies what waits now: before what ends the reply, and at its end.
    void flush();
    // Whether events wait past the end of their frame, or the reader has read for a frame's time
    // or `eventsPerTurn` events since the event loop last turned: the reader gives the event loop
    // its turn.
    bool owesTurn() const;

private:
    QPointer<TranscriptStore> m_store;
    QString m_messageID;
    QList<Vorix::ChatStreamEvent> m_waiting;
    QTimer* m_frame = nullptr;
    QDeadlineTimer m_due;
    QElapsedTimer m_sinceApplied;
    // Since the first event read after the event loop last turned; invalid once it turned.
    QElapsedTimer m_reading;
    int m_readSinceTurn = 0;
    // The frame's length for the reply as it stands.
    qint64 m_frameLength = frameMilliseconds;
};
