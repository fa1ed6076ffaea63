#pragma once

#include "ContentDecoder.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QNetworkReply;

namespace Vorix {

// Reads one answer's body as its bytes arrive and undoes its content coding, never holding more
// than it is allowed to. A limited answer is collected up to its limit, counted both as sent and
// as decoded; a stream's bytes are held until its reader takes them, up to the room the reader
// gives. Past either bound, or at a coding it cannot read, it stops and keeps nothing.
//
// Decoding runs on the background pool, one slice of what arrived at a time, so a coded answer
// costs the thread that reads it what a plain one of the same size costs: a few kilobytes that
// inflate to the cap are never inflated there. While a slice is decoded no more is read from the
// reply once a mebibyte waits, so Qt's read-ahead bound holds the coded bytes back. A coded stream
// is decoded two mebibytes at a time, each slice once its reader keeps up, so what it holds for
// the reader grows by steps the reader takes. A coded stream that has not reached its end when the
// transfer ends is an answer cut short. The decoded bytes of a limited coded answer count against
// a budget shared by every answer of the process: while it is spent, decoding waits (and so does
// reading, past the backlog).
class AnswerReader : public QObject
{
public:
    enum class Stop {
        none,
        // Past the limit, or past the room the stream's reader gives.
        tooLarge,
        // Not of its coding.
        undecodable,
        // A zstd frame asks for a larger window than the decoder allows.
        windowTooLarge,
        // The transfer ended before the coded stream did.
        cutShort,
        // The request ended otherwise (cancelled, failed, past its deadline).
        abandoned,
    };

    struct Hooks
    {
        // Decoded bytes are waiting (streams only: a limited answer is taken whole).
        std::function<void()> arrived;
        // Reading stopped for `Stop`; nothing of the answer is used.
        std::function<void(Stop)> stopped;
        // The transfer ended and all of it is decoded: the answer is whole.
        std::function<void()> complete;
        // Whether a stream's reader keeps up: while not, what arrives waits in the reply (and the
        // transfer slows down) until readArrived is called again.
        std::function<bool()> mayRead;
    };

    // `limit` 0 reads a stream, bounded by `streamRoom` (the decoded bytes it may still hold).
    AnswerReader(QNetworkReply* reply, ContentDecoder::Coding coding, qint64 limit,
        std::function<qint64()> streamRoom, Hooks hooks, QObject* parent);
    ~AnswerReader() override;

    ContentDecoder::Coding coding() const { return m_coding; }
    Stop stopped() const { return m_stopped; }

    // Takes what the reply holds now (after its readyRead).
    void readArrived();
    // The reply has finished without a transport failure: what it holds is the rest.
    void transferEnded();

    // Stops reading for good without a word: the request has ended otherwise.
    void abandon();

    // The decoded bytes not taken yet, in the pieces they came in: a limited answer's whole body
    // once complete, a stream's latest.
    QList<QByteArray> takeArrived();

    struct Decoded;

private:
    struct Link;

    qint64 room() const;
    // Whether a stream's reader has taken what is on its way (always, for a limited answer);
    // when not, readArrived is called again once it has.
    bool readerKeepsUp() const;
    void decodeNext();
    void decoded(Decoded outcome);
    // A limited coded answer holds its decoded bytes against the process-wide budget
    // (DecodedBytesBudget) until it ends.
    bool isBudgeted() const;
    void releaseBudget();
    void budgetReturned();
    void finishIfDone();
    void stop(Stop why);
    void dropHeld();

    QNetworkReply* m_reply;
    ContentDecoder::Coding m_coding;
    qint64 m_limit;
    std::function<qint64()> m_streamRoom;
    Hooks m_hooks;
    // The decoder of a coded answer; a slice being decoded owns it meanwhile too.
    std::shared_ptr<ContentDecoder> m_decoder;
    std::shared_ptr<Link> m_link;
    // Coded bytes read from the reply and not handed to the decoder yet.
    QList<QByteArray> m_inbox;
    qint64 m_inboxSize = 0;
    bool m_decoding = false;
    // Refused by the budget: decoding waits until bytes come back to it.
    bool m_awaitingBudget = false;
    // Granted for the slice being decoded.
    qint64 m_granted = 0;
    // The decoder stopped at its grant and keeps coded bytes not decoded yet.
    bool m_decoderFull = false;
    // The answer's bytes as they came over the connection, before decoding.
    qint64 m_sent = 0;
    // Decoded bytes held: all of a limited answer so far, a stream's not taken yet.
    QList<QByteArray> m_pieces;
    qint64 m_held = 0;
    qint64 m_decodedTotal = 0;
    // Whether the coded bytes decoded so far end where their coded stream ends.
    bool m_codedComplete = true;
    bool m_transferEnded = false;
    bool m_complete = false;
    Stop m_stopped = Stop::none;
};

} // namespace Vorix
