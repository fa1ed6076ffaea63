#include "AnswerReader.h"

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
};

// How a slice decoded on the background pool finds its reader: only while the reader exists.
struct AnswerReader::Link
{
    std::mutex mutex;
    AnswerReader* reader = nullptr;
};

namespace {

// Decodes `input` after what `decoder` holds, up to `room` bytes; one byte past the room tells
// an answer that fills it from one that overflows it. Runs on the background pool.
void decodeSlice(ContentDecoder& decoder, const QList<QByteArray>& input, qint64 room,
    QList<QByteArray>& pieces, qint64& added, ContentDecoder::Result& result, bool& overflow)
{
    for (const QByteArray& coded : input) {
        QByteArrayView next(coded);
        while (true) {
            QByteArray piece;
            result = decoder.decode(next, piece, std::min(answerPiece, room + 1 - added));
            next = {};
            added += piece.size();
            if (!piece.isEmpty())
                pieces.append(std::move(piece));
            if (result == ContentDecoder::Result::corrupt
                || result == ContentDecoder::Result::windowTooLarge) {
                pieces.clear();
                return;
            }
            if (added > room) {
                overflow = true;
                pieces.clear();
                return;
            }
            if (result == ContentDecoder::Result::decoded)
                break;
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
    const std::lock_guard lock(m_link->mutex);
    m_link->reader = nullptr;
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
    if (m_decoder && m_decoding && m_inboxSize >= codedBacklog && !m_transferEnded)
        return;
    if (m_limit <= 0 && m_hooks.mayRead && !m_transferEnded && !m_hooks.mayRead())
        return;
    // All that is buffered, read at once: when it is one block, as it is when every arrival is
    // taken as it comes, Qt hands that block over instead of copying it into fresh memory.
    QByteArray raw = m_reply->read(m_reply->bytesAvailable());
    if (raw.isEmpty())
        return;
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
    if (m_decoding || m_inbox.isEmpty() || m_stopped != Stop::none)
        return;
    m_decoding = true;
    QList<QByteArray> input = std::exchange(m_inbox, {});
    m_inboxSize = 0;
    const qint64 allowed = room();
    startInBackground([decoder = m_decoder, link = m_link, input = std::move(input), allowed] {
        auto outcome = std::make_shared<Decoded>();
        decodeSlice(*decoder, input, allowed, outcome->pieces, outcome->added, outcome->result,
            outcome->overflow);
        outcome->complete = decoder->isComplete();
        const std::lock_guard lock(link->mutex);
        if (AnswerReader* reader = link->reader) {
            QMetaObject::invokeMethod(
                reader, [reader, outcome] { reader->decoded(std::move(*outcome)); },
                Qt::QueuedConnection);
        }
    });
}

void AnswerReader::decoded(Decoded outcome)
{
    m_decoding = false;
    if (m_stopped != Stop::none)
        return;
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
    if (!m_transferEnded || m_decoding || !m_inbox.isEmpty() || m_stopped != Stop::none
        || m_complete)
        return;
    if (!m_codedComplete)
        return stop(Stop::cutShort);
    m_complete = true;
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
    m_inboxSize = 0;
    m_held = 0;
}

QList<QByteArray> AnswerReader::takeArrived()
{
    m_held = 0;
    return std::exchange(m_pieces, {});
}

} // namespace Vorix
