#include "AnswerReader.h"

#include "DecodedBytesBudget.h"

#include "Support/BackgroundWork.h"

#include <QNetworkReply>
#include <QPointer>

#include <mutex>
#include <utility>

namespace Vorix {

namespace {

// The largest piece a coded answer is decoded into: a stream's reader splitting lines never
// holds an oversized piece.
constexpr qint64 answerPiece = 1024 * 1024;
// How many coded bytes wait for the decoder before no more are taken from the reply.
constexpr qint64 codedBacklog = 1024 * 1024;
// The most decoded bytes a limited coded answer asks the process-wide budget for at a time.
constexpr qint64 budgetSlice = 4 * 1024 * 1024;
// The most decoded bytes one slice of a coded stream makes. A few coded bytes stand for any
// number of decoded ones, so a slice as large as the room would hand the reader's whole room
// over at once, on top of what it has taken and not handled yet.
constexpr qint64 streamSlice = 2 * 1024 * 1024;

} // namespace

// What one slice decoded, handed back to the GUI thread.
struct AnswerReader::Decoded
{
    QList<QByteArray> pieces;
    qint64 added = 0;
    ContentDecoder::Result result = ContentDecoder::Result::decoded;
    // More came out than the room allowed.
    bool overflow = false;
    // The coded stream has reached its end with this slice.
    bool complete = false;
    // The grant ran out first: the decoder keeps what it has not decoded of the piece it was
    // given (`full`), and `rest` holds the pieces it was not given.
    bool full = false;
    QList<QByteArray> rest;
};

// How a slice decoded on the background pool finds its reader: only while the reader exists.
struct AnswerReader::Link
{
    std::mutex mutex;
    AnswerReader* reader = nullptr;
};

namespace {

// Decodes `input` after what `decoder` holds, up to `room` bytes and, before that, up to `grant`
// (at most one past the room): one byte past the room tells an answer that fills it from one that
// overflows it. Runs on the background pool.
void decodeSlice(ContentDecoder& decoder, const QList<QByteArray>& input, qint64 room, qint64 grant,
    AnswerReader::Decoded& out)
{
    for (qsizetype at = 0; at < input.size(); ++at) {
        if (out.added >= grant) {
            out.rest = input.mid(at);
            return;
        }
        QByteArrayView next(input[at]);
        while (true) {
            QByteArray piece;
            out.result = decoder.decode(next, piece, std::min(answerPiece, grant - out.added));
            next = {};
            out.added += piece.size();
            if (!piece.isEmpty())
                out.pieces.append(std::move(piece));
            if (out.result == ContentDecoder::Result::corrupt
                || out.result == ContentDecoder::Result::windowTooLarge) {
                out.pieces.clear();
                return;
            }
            if (out.added > room) {
                out.overflow = true;
                out.pieces.clear();
                return;
            }
            if (out.result == ContentDecoder::Result::decoded)
                break;
            if (out.added >= grant) {
                out.full = true;
                out.rest = input.mid(at + 1);
                return;
            }
        }
    }
}

} // namespace

AnswerReader::AnswerReader(QNetworkReply* reply, ContentDecoder::Coding coding, qint64 limit,
    std::function<qint64()> streamRoom, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_coding(coding)
    , m_limit(limit)
    , m_streamRoom(std::move(streamRoom))
    , m_hooks(std::move(hooks))
    , m_link(std::make_shared<Link>())
{
    m_link->reader = this;
    if (coding != ContentDecoder::Coding::identity)
        m_decoder = std::make_shared<ContentDecoder>(coding);
}

AnswerReader::~AnswerReader()
{
    releaseBudget();
    const std::lock_guard lock(m_link->mutex);
    m_link->reader = nullptr;
}

bool AnswerReader::isBudgeted() const { return m_decoder && m_limit > 0; }

void AnswerReader::releaseBudget()
{
    if (isBudgeted())
        DecodedBytesBudget::release(m_link.get());
}

bool AnswerReader::readerKeepsUp() const
{
    return m_limit > 0 || !m_hooks.mayRead || m_hooks.mayRead();
}

qint64 AnswerReader::room() const
{
    if (m_limit > 0)
        return m_limit - m_decodedTotal;
    return std::max<qint64>(0, (m_streamRoom ? m_streamRoom() : 0) - m_held);
}

void AnswerReader::readArrived()
{
    if (m_stopped != Stop::none || m_complete || !m_reply)
        return;
    // Coded bytes wait in the reply while the decoder is behind: the transfer slows down
    // instead of the backlog growing.
    if (m_decoder && (m_decoding || m_awaitingBudget) && m_inboxSize >= codedBacklog
        && !m_transferEnded)
        return;
    if (!m_transferEnded && !readerKeepsUp())
        return;
    // All that is buffered, read at once: when it is one block, as it is when every arrival is
    // taken as it comes, Qt hands that block over instead of copying it into fresh memory.
    QByteArray raw = m_reply->read(m_reply->bytesAvailable());
    if (raw.isEmpty()) {
        // Called again once the stream's reader has caught up: a decoder that stopped at its
        // slice goes on.
        if (m_decoder)
            decodeNext();
        return;
    }
    m_sent += raw.size();
    if (m_limit > 0 && m_sent > m_limit)
        return stop(Stop::tooLarge);
    if (m_decoder) {
        m_inboxSize += raw.size();
        m_inbox.append(std::move(raw));
        decodeNext();
        return;
    }
    if (raw.size() > room())
        return stop(Stop::tooLarge);
    m_held += raw.size();
    m_decodedTotal += raw.size();
    m_pieces.append(std::move(raw));
    if (m_limit <= 0 && m_hooks.arrived)
        m_hooks.arrived();
}

void AnswerReader::transferEnded()
{
    if (m_stopped != Stop::none || m_transferEnded)
        return;
    m_transferEnded = true;
    readArrived();
    finishIfDone();
}

void AnswerReader::decodeNext()
{
    if (m_decoding || m_awaitingBudget || m_stopped != Stop::none
        || (m_inbox.isEmpty() && !m_decoderFull))
        return;
    // Invariant: the decoded bytes of a stream on their way to its reader stay within the
    // transfer's window and one slice, however far the coded bytes inflate: a stream decodes
    // only while its reader keeps up (readArrived is called again when it has caught up).
    if (!readerKeepsUp())
        return;
    const qint64 allowed = room();
    qint64 grant = m_limit > 0 ? allowed + 1 : std::min(allowed + 1, streamSlice);
    if (isBudgeted()) {
        // Woken on the pool or wherever bytes come back; decoding goes on on this thread.
        const auto wake = [link = m_link] {
            const std::lock_guard lock(link->mutex);
            if (AnswerReader* reader = link->reader) {
                QMetaObject::invokeMethod(
                    reader, [reader] { reader->budgetReturned(); }, Qt::QueuedConnection);
            }
        };
        grant = DecodedBytesBudget::grant(m_link.get(), std::min(grant, budgetSlice), wake);
        if (grant <= 0) {
            m_awaitingBudget = true;
            return;
        }
    }
    m_decoding = true;
    m_granted = isBudgeted() ? grant : 0;
    QList<QByteArray> input = std::exchange(m_inbox, {});
    m_inboxSize = 0;
    // A decoder stopped at its grant goes on with what it kept.
    if (input.isEmpty())
        input.append(QByteArray());
    startInBackground(
        [decoder = m_decoder, link = m_link, input = std::move(input), allowed, grant] {
            auto outcome = std::make_shared<Decoded>();
            decodeSlice(*decoder, input, allowed, grant, *outcome);
            outcome->complete = decoder->isComplete();
            const std::lock_guard lock(link->mutex);
            if (AnswerReader* reader = link->reader) {
                QMetaObject::invokeMethod(
                    reader, [reader, outcome] { reader->decoded(std::move(*outcome)); },
                    Qt::QueuedConnection);
            }
        });
}

void AnswerReader::budgetReturned()
{
    if (!m_awaitingBudget)
        return;
    m_awaitingBudget = false;
    decodeNext();
    finishIfDone();
}

void AnswerReader::decoded(Decoded outcome)
{
    m_decoding = false;
    if (m_stopped != Stop::none)
        return;
    if (m_granted > outcome.added)
        DecodedBytesBudget::giveBack(m_link.get(), m_granted - outcome.added);
    m_granted = 0;
    if (outcome.result == ContentDecoder::Result::corrupt)
        return stop(Stop::undecodable);
    if (outcome.result == ContentDecoder::Result::windowTooLarge)
        return stop(Stop::windowTooLarge);
    if (outcome.overflow)
        return stop(Stop::tooLarge);
    m_held += outcome.added;
    m_decodedTotal += outcome.added;
    m_pieces.append(std::move(outcome.pieces));
    m_codedComplete = outcome.complete;
    m_decoderFull = outcome.full;
    if (!outcome.rest.isEmpty()) {
        for (const QByteArray& piece : std::as_const(outcome.rest))
            m_inboxSize += piece.size();
        m_inbox = std::move(outcome.rest) + m_inbox;
    }
    QPointer<AnswerReader> self(this);
    if (outcome.added > 0 && m_limit <= 0 && m_hooks.arrived)
        m_hooks.arrived();
    if (!self)
        return;
    readArrived();
    decodeNext();
    finishIfDone();
}

void AnswerReader::finishIfDone()
{
    if (!m_transferEnded || m_decoding || m_awaitingBudget || m_decoderFull || !m_inbox.isEmpty()
        || m_stopped != Stop::none || m_complete)
        return;
    if (!m_codedComplete)
        return stop(Stop::cutShort);
    m_complete = true;
    // The answer is whole: its bytes go on to the caller, out of the decoding in flight.
    releaseBudget();
    if (m_hooks.complete)
        m_hooks.complete();
}

void AnswerReader::stop(Stop why)
{
    m_stopped = why;
    dropHeld();
    if (m_hooks.stopped)
        m_hooks.stopped(why);
}

void AnswerReader::abandon()
{
    if (m_stopped != Stop::none)
        return;
    m_stopped = Stop::abandoned;
    dropHeld();
}

void AnswerReader::dropHeld()
{
    // An answer stopped at its cap holds tens of megabytes: they are given back on the background
    // pool.
    if (!m_pieces.isEmpty() || !m_inbox.isEmpty())
        startInBackground(
            [pieces = std::exchange(m_pieces, {}), inbox = std::exchange(m_inbox, {})] {});
    releaseBudget();
    m_inboxSize = 0;
    m_held = 0;
}

QList<QByteArray> AnswerReader::takeArrived()
{
    m_held = 0;
    return std::exchange(m_pieces, {});
}

} // namespace Vorix
