#include "RequestDispatch.h"

#include "ContentDecoder.h"

#include "Support/AnswerTooLargeError.h"
#include "Support/BackendReachability.h"
#include "Support/VorixError.h"

#include <QIODevice>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>
#include <utility>

namespace Vorix::RequestDispatch {

namespace {

// The body of a request that must not be repeated. Qt asks to rewind the body before it sends the
// request again: after a 307 or 308 it follows (the redirect's target must get the body too),
// after a connection closed before the answer, and when the connection it was given closed
// before any of it was written (cancelled requests on the same host leave their connections
// closing, and a request queued right then may be handed one). The first is allowed once per
// redirect head, the last while not a byte of the body has been read: Qt writes a request's head
// together with the first bytes of its body, so nothing of it has left the machine. A lost
// answer is refused, as is any rewind of an empty body, whose head goes out with nothing read.
class UnrepeatableBody : public QIODevice
{
public:
    explicit UnrepeatableBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Binds the body to the reply that sends it, which then owns it.
    void follow(QNetworkReply* reply)
    {
        setParent(reply);
        m_reply = reply;
        // Qt reports a redirect's head before it asks for the body again.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (isBodyKeepingRedirect())
                ++m_redirectHeads;
        });
    }

    bool isSequential() const override { return true; }
    bool reset() override
    {
        if (m_offset == 0 && !m_bytes.isEmpty())
            return true;
        if (m_replays >= m_redirectHeads || !isBodyKeepingRedirect())
            return false;
        ++m_replays;
        m_offset = 0;
        return true;
    }
    qint64 bytesAvailable() const override
    {
        return m_bytes.size() - m_offset + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_bytes.size()) - m_offset);
        if (count <= 0)
            return m_offset >= m_bytes.size() ? -1 : 0;
        memcpy(data, m_bytes.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool isBodyKeepingRedirect() const
    {
        if (!m_reply || !isRedirectHead(m_reply))
            return false;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status == 307 || status == 308;
    }

    QByteArray m_bytes;
    qint64 m_offset = 0;
    QPointer<QNetworkReply> m_reply;
    int m_redirectHeads = 0;
    int m_replays = 0;
};

// The request attribute that carries the answer limit in bytes (0: none), and the reply property
// that holds the reply's reader.
constexpr auto answerLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 17);
constexpr const char* answerReaderProperty = "vorixAnswerReader";

// How far Qt's network thread reads ahead of the application: past it, it waits until the
// application has taken what arrived. Without a bound it reads a whole answer, however large, into
// memory before the application sees a byte of it.
constexpr qint64 networkReadAhead = 1024 * 1024;
// The largest piece a coded answer is decoded into: a stream's reader splitting lines never
// holds an oversized piece.
constexpr qint64 answerPiece = 1024 * 1024;

// Reads a reply's answer as its bytes arrive and undoes its content coding, never holding more
// than it is allowed to. A limited reply's answer is collected here as it arrives (so the
// read-ahead bound never stalls the transfer), up to the limit counted both as sent and as
// decoded; a stream's bytes are decoded when its reader takes them, with the room it has. Past
// either bound, or at a coding it cannot read, the transfer is aborted and nothing of it is used.
// The answer is kept in the pieces it came in (a plain answer's as Qt handed them over, a coded
// one's in pieces of at most `answerPiece` bytes) and joined once, when whole: an answer stopped
// at its cap is never copied. A child of the reply.
class AnswerReader : public QObject
{
public:
    enum class Stop { none, tooLarge, undecodable };

    AnswerReader(QNetworkReply* reply, qint64 limit)
        : QObject(reply)
        , m_reply(reply)
        , m_limit(limit)
    {
        reply->setProperty(answerReaderProperty, QVariant::fromValue<QObject*>(this));
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
        if (limit <= 0)
            return;
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this] { collect(); });
    }

    static AnswerReader* of(const QNetworkReply* reply)
    {
        return reply ? static_cast<AnswerReader*>(
                           reply->property(answerReaderProperty).value<QObject*>())
                     : nullptr;
    }

    Stop stopped() const { return m_stopped; }

    // The coding of the answer itself. Qt joins a header's values over the heads of a redirected
    // request ("zstd, gzip" for a redirect coded zstd and an answer coded gzip): the answer's own
    // is what its head added.
    QByteArray answerCoding() const
    {
        const QByteArray all = m_reply->rawHeader("Content-Encoding");
        if (m_redirectCoding.isEmpty())
            return all;
        if (all == m_redirectCoding)
            return {};
        if (all.startsWith(m_redirectCoding + ", "))
            return all.mid(m_redirectCoding.size() + 2);
        return all;
    }

    // A limited reply's whole answer, once the reply has finished.
    QByteArray takeAll()
    {
        collect();
        QList<QByteArray> pieces = std::exchange(m_pieces, {});
        if (pieces.size() == 1)
            return pieces.takeFirst();
        QByteArray whole;
        whole.reserve(m_size);
        for (const QByteArray& piece : pieces)
            whole.append(piece);
        return whole;
    }

    // A stream's bytes that arrived since the last call, decoded; nothing when they would need
    // more than `room` bytes: the transfer then stops.
    QList<QByteArray> takeArrived(qint64 room)
    {
        QList<QByteArray> pieces;
        decodeArrived(pieces, room);
        return pieces;
    }

private:
    // Aborts at once when the head already declares more than the limit.
    void checkHead()
    {
        if (isRedirectHead(m_reply)) {
            m_redirectCoding = m_reply->rawHeader("Content-Encoding");
            return;
        }
        if (m_limit <= 0)
            return;
        const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > m_limit)
            stop(Stop::tooLarge);
    }

    // Takes a limited reply's bytes as they arrive, up to its limit.
    void collect()
    {
        const qint64 added = decodeArrived(m_pieces, m_limit - m_size);
        m_size += added;
    }

    // Appends what arrived, decoded, to `pieces`, at most `room` bytes; past it the transfer
    // stops and `pieces` is emptied. Returns how many bytes it added.
    qint64 decodeArrived(QList<QByteArray>& pieces, qint64 room)
    {
        const QByteArray raw = takeRaw();
        if (raw.isEmpty())
            return 0;
        if (m_decoder->coding() == ContentDecoder::Coding::identity) {
            if (raw.size() > room)
                return stop(Stop::tooLarge, pieces);
            pieces.append(raw);
            return raw.size();
        }
        qint64 added = 0;
        QByteArrayView input(raw);
        while (true) {
            QByteArray piece;
            // One byte past the room tells an answer that fills it from one that overflows it.
            const auto result
                = m_decoder->decode(input, piece, std::min(answerPiece, room + 1 - added));
            input = {};
            added += piece.size();
            if (!piece.isEmpty())
                pieces.append(std::move(piece));
            if (result == ContentDecoder::Result::corrupt)
                return stop(Stop::undecodable, pieces);
            if (added > room)
                return stop(Stop::tooLarge, pieces);
            if (result == ContentDecoder::Result::decoded)
                return added;
        }
    }

    // The coded bytes that arrived, with the decoder for them ready; nothing once stopped.
    QByteArray takeRaw()
    {
        if (m_stopped != Stop::none)
            return {};
        QByteArray raw = m_reply->readAll();
        if (raw.isEmpty())
            return raw;
        m_sent += raw.size();
        if (m_limit > 0 && m_sent > m_limit) {
            stop(Stop::tooLarge);
            return {};
        }
        if (!m_decoder) {
            // The answer's own head, not a redirect's: its bytes come after it.
            const auto coding = ContentDecoder::codingOf(answerCoding());
            if (!coding) {
                stop(Stop::undecodable);
                return {};
            }
            m_decoder = std::make_unique<ContentDecoder>(*coding);
        }
        return raw;
    }

    qint64 stop(Stop why, QList<QByteArray>& pieces)
    {
        pieces.clear();
        stop(why);
        return 0;
    }

    void stop(Stop why)
    {
        m_stopped = why;
        m_pieces.clear();
        m_size = 0;
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    qint64 m_limit;
    // The answer's bytes as they came over the connection, before decoding.
    qint64 m_sent = 0;
    std::unique_ptr<ContentDecoder> m_decoder;
    // The codings named by the heads of the redirects that came before the answer.
    QByteArray m_redirectCoding;
    // A limited reply's answer so far, decoded, and its size.
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
    Stop m_stopped = Stop::none;
};

QNetworkReply* startUnlimited(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body);

// Repeating these changes nothing on the server, so Qt may send them again.
bool isIdempotent(const QByteArray& verb)
{
    return verb == "GET" || verb == "HEAD" || verb == "PUT" || verb == "DELETE" || verb == "OPTIONS"
        || verb == "TRACE";
}

// Whether a reply that ended with `error` and no HTTP head found no backend at all.
bool meansNoBackend(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        // Our own aborts and the transfer time-out (both "cancelled") say nothing of the backend.
        return false;
    }
}

// Tells the process-wide reachability what became of the reply: an HTTP head of any status is an
// answer, a connection that failed before one is the backend missing.
void reportReachability(QNetworkReply* reply)
{
    const auto hasHead = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, hasHead] {
        if (hasHead())
            BackendReachability::instance()->noteAnswer();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, hasHead] {
        if (hasHead())
            BackendReachability::instance()->noteAnswer();
        else if (meansNoBackend(reply->error()))
            BackendReachability::instance()->noteUnreachable();
    });
}

} // namespace

void setAnswerLimit(QNetworkRequest& request, AnswerLimit::Kind kind)
{
    request.setAttribute(answerLimitAttribute, AnswerLimit::bytes(kind));
}

void setUnlimitedAnswer(QNetworkRequest& request)
{
    request.setAttribute(answerLimitAttribute, qint64(0));
}

bool answerTooLarge(const QNetworkReply* reply)
{
    const AnswerReader* reader = AnswerReader::of(reply);
    return reader && reader->stopped() == AnswerReader::Stop::tooLarge;
}

std::exception_ptr answerFailure(const QNetworkReply* reply)
{
    const AnswerReader* reader = AnswerReader::of(reply);
    switch (reader ? reader->stopped() : AnswerReader::Stop::none) {
    case AnswerReader::Stop::none:
        break;
    case AnswerReader::Stop::tooLarge:
        return std::make_exception_ptr(AnswerTooLargeError());
    case AnswerReader::Stop::undecodable:
        return std::make_exception_ptr(VorixError(QStringLiteral(
            "the service sent an answer in a coding the client cannot read: ")
            + QString::fromLatin1(reader->answerCoding())));
    }
    return nullptr;
}

QByteArray readAnswer(QNetworkReply* reply)
{
    AnswerReader* reader = AnswerReader::of(reply);
    return reader ? reader->takeAll() : reply->readAll();
}

QList<QByteArray> readArrived(QNetworkReply* reply, qint64 room)
{
    AnswerReader* reader = AnswerReader::of(reply);
    if (reader)
        return reader->takeArrived(room);
    const QByteArray bytes = reply->readAll();
    return bytes.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { bytes };
}

QNetworkReply* start(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body)
{
    QNetworkRequest asked(request);
    // Asking for the codings ourselves turns Qt's decoding off: it would inflate all that arrived
    // before the caps could count a byte of it.
    asked.setRawHeader("Accept-Encoding", ContentDecoder::acceptedCodings());
    QNetworkReply* reply = startUnlimited(manager, asked, verb, body);
    reply->setReadBufferSize(networkReadAhead);
    const QVariant limit = request.attribute(answerLimitAttribute);
    new AnswerReader(reply,
        limit.isValid() ? limit.toLongLong() : AnswerLimit::bytes(AnswerLimit::Kind::json));
    reportReachability(reply);
    return reply;
}

namespace {

QNetworkReply* startUnlimited(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body)
{
    if (!body && verb == "GET")
        return manager->get(request);
    if (!body && verb == "DELETE")
        return manager->deleteResource(request);
    if (isIdempotent(verb)) {
        if (body)
            return manager->sendCustomRequest(request, verb, *body);
        // An explicit zero length: without it some servers wait for a body that never comes.
        QNetworkRequest bodiless(request);
        bodiless.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        return manager->sendCustomRequest(bodiless, verb);
    }

    const QByteArray bytes = body.value_or(QByteArray());
    QNetworkRequest once(request);
    // Qt would otherwise copy the body into a buffer of its own, which it can replay.
    once.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    once.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    auto* device = new UnrepeatableBody(bytes);
    QNetworkReply* reply = manager->sendCustomRequest(once, verb, device);
    device->follow(reply);
    return reply;
}

} // namespace

bool isRedirectHead(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    const int code = status.toInt();
    const bool redirect
        = code == 301 || code == 302 || code == 303 || code == 305 || code == 307 || code == 308;
    return redirect && reply->hasRawHeader("Location");
}

} // namespace Vorix::RequestDispatch
