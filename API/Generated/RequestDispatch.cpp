#include "RequestDispatch.h"

#include "Support/BackendReachability.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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

// Repeating these changes nothing on the server, so Qt may send them again.
// The request attribute that carries the answer limit in bytes (0: none), and the reply property
// that records a stop at the limit.
constexpr auto answerLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 17);
constexpr const char* answerTooLargeProperty = "vorixAnswerTooLarge";
constexpr const char* answerCollectorProperty = "vorixAnswerCollector";

// How far Qt's network thread reads ahead of the application: past it, it waits until the
// application has taken what arrived. Without a bound it reads a whole answer, however large, into
// memory before the application sees a byte of it.
constexpr qint64 networkReadAhead = 1024 * 1024;

// The answer of a limited reply, taken from the reply as it arrives (so the read-ahead bound never
// stalls the transfer), up to the limit. A child of the reply.
class AnswerCollector : public QObject
{
public:
    AnswerCollector(QNetworkReply* reply, qint64 limit)
        : QObject(reply)
        , m_limit(limit)
    {
    }

    // Takes what arrived; past the limit, drops everything and aborts the transfer.
    void take(QNetworkReply* reply)
    {
        if (reply->property(answerTooLargeProperty).toBool())
            return;
        m_bytes += reply->readAll();
        if (m_bytes.size() > m_limit)
            stop(reply);
    }

    // Aborts at once when the head already declares more than the limit.
    void checkDeclaredLength(QNetworkReply* reply)
    {
        if (isRedirectHead(reply))
            return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > m_limit)
            stop(reply);
    }

    QByteArray takeAll(QNetworkReply* reply)
    {
        take(reply);
        return std::exchange(m_bytes, QByteArray());
    }

private:
    void stop(QNetworkReply* reply)
    {
        m_bytes.clear();
        reply->setProperty(answerTooLargeProperty, true);
        reply->abort();
    }

    qint64 m_limit;
    QByteArray m_bytes;
};

void limitAnswer(QNetworkReply* reply, qint64 limit)
{
    auto* collector = new AnswerCollector(reply, limit);
    reply->setProperty(answerCollectorProperty, QVariant::fromValue<QObject*>(collector));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, collector,
        [reply, collector] { collector->checkDeclaredLength(reply); });
    QObject::connect(
        reply, &QNetworkReply::readyRead, collector, [reply, collector] { collector->take(reply); });
}

QNetworkReply* startUnlimited(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body);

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
    return reply && reply->property(answerTooLargeProperty).toBool();
}

QByteArray readAnswer(QNetworkReply* reply)
{
    if (auto* collector
        = static_cast<AnswerCollector*>(reply->property(answerCollectorProperty).value<QObject*>()))
        return collector->takeAll(reply);
    return reply->readAll();
}

QNetworkReply* start(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body)
{
    QNetworkRequest bounded(request);
    // The caps below count the bytes after decompression; Qt's own check would instead end a long,
    // well-compressed stream as a decompression bomb.
    bounded.setDecompressedSafetyCheckThreshold(-1);
    QNetworkReply* reply = startUnlimited(manager, bounded, verb, body);
    reply->setReadBufferSize(networkReadAhead);
    const QVariant limit = request.attribute(answerLimitAttribute);
    if (!limit.isValid())
        limitAnswer(reply, AnswerLimit::bytes(AnswerLimit::Kind::json));
    else if (limit.toLongLong() > 0)
        limitAnswer(reply, limit.toLongLong());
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
