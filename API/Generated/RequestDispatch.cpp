#include "RequestDispatch.h"

#include "Support/BackendReachability.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace Vorix::RequestDispatch {

namespace {

// The body of a request that must not be repeated. Qt asks to rewind the body before it sends the
// request again: after a 307 or 308 it follows (the redirect's target must get the body too), and
// after a connection closed before the answer. Only the first is allowed, once per redirect head.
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

QNetworkReply* startReply(QNetworkAccessManager* manager, const QNetworkRequest& request,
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

QNetworkReply* start(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body)
{
    QNetworkReply* reply = startReply(manager, request, verb, body);
    reportReachability(reply);
    return reply;
}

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
