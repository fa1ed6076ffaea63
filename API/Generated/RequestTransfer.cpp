#include "RequestTransfer.h"

#include "AnswerReader.h"
#include "ContentDecoder.h"
#include "DispatchedRequest.h"
#include "HttpThreadGate.h"
#include "NetworkThread.h"
#include "RequestDispatch.h"

#include "Support/AnswerTooLargeError.h"
#include "Support/BackendReachability.h"
#include "Support/NoAnswerError.h"
#include "Support/RedirectError.h"
#include "Support/VorixError.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstring>
#include <utility>

namespace Vorix {

namespace {

// The body of a write, which must never go out twice. Qt asks to rewind a body before it would
// send it again: when the connection it was given closed before any of it was written (cancelled
// requests on the same host leave their connections closing, and a request queued right then may
// be handed one), after a connection closed before the answer, and when a 307 or 308 arrives.
// The first is allowed while not a byte of the body has been read: Qt writes a request's head
// together with the first bytes of its body, so nothing of it has left the machine. A lost answer
// is refused, as is any rewind of an empty body, whose head goes out with nothing read. The rewind
// at a 307 or 308 is allowed, since refusing it fails the request, but nothing is read after it:
// the redirect's target is asked by a request of its own, and Qt never sends this one again.
// A body withheld gives nothing more from then on: a request whose reply was let go, but which
// Qt may still hand a connection until the reply is gone, cannot go out (its head leaves only
// with the body's first bytes, which are read on this thread).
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
    }

    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Whether Qt has taken any of it: it goes out with the request's head.
    bool isStarted() const { return m_offset > 0 || m_spent; }
    void withhold() { m_withheld = true; }

    bool isSequential() const override { return true; }
    bool reset() override
    {
        if (m_withheld)
            return false;
        if (m_offset == 0 && !m_bytes.isEmpty() && !m_spent)
            return true;
        if (!m_reply)
            return false;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 307 && status != 308)
            return false;
        m_spent = true;
        return true;
    }
    qint64 bytesAvailable() const override
    {
        return (m_spent || m_withheld ? 0 : m_bytes.size() - m_offset)
            + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_spent || m_withheld)
            return -1;
        const qint64 count = qMin(maxSize, qint64(m_bytes.size()) - m_offset);
        if (count <= 0)
            return m_offset >= m_bytes.size() ? -1 : 0;
        memcpy(data, m_bytes.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
    bool m_spent = false;
    bool m_withheld = false;
    QPointer<QNetworkReply> m_reply;
};

// How far Qt's network thread reads ahead of the application: past it, it waits until the
// application has taken what arrived. Without a bound it reads a whole answer, however large, into
// memory before the application sees a byte of it.
constexpr qint64 networkReadAhead = 1024 * 1024;

// Repeating these changes nothing on the server, so Qt may send them again after a lost
// connection; every other method is a write and goes out at most once.
bool isRepeatable(const QByteArray& verb)
{
    return verb == "GET" || verb == "HEAD" || verb == "OPTIONS" || verb == "TRACE";
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How many redirects a request follows at most. A write's chain is short: each hop is the write
// arriving at the service once more.
int maximumRedirects(const QByteArray& verb) { return isRepeatable(verb) ? 10 : 5; }

// The method a redirect's target is asked with, or none when it is not followed. 307 and 308
// keep the method and body; so do 301 and 302 for every method but POST, which HTTP lets become a
// GET there; 303 asks for a GET of the target. A GET in place of a write is never made: its
// answer would be taken for the write's.
std::optional<QByteArray> verbAfterRedirect(int status, const QByteArray& verb)
{
    const bool toGet = status == 303 || ((status == 301 || status == 302) && verb == "POST");
    if (!toGet)
        return verb;
    if (!isRepeatable(verb))
        return std::nullopt;
    return QByteArray(verb == "HEAD" ? "HEAD" : "GET");
}

// The error codes Qt gives an answer with an HTTP status of 400 or more: the answer is whole.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::UnknownContentError:
        return true;
    default:
        return false;
    }
}

// Failures that come before any connection: nothing of the request can have left.
bool failedBeforeConnecting(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProtocolUnknownError:
        return true;
    default:
        return false;
    }
}

NetworkError::Code transportCode(QNetworkReply::NetworkError error)
{
    using Code = NetworkError::Code;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return Code::cannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return Code::cannotFindHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProtocolFailure:
    // The connection closed before the answer and the request must not go out again.
    case QNetworkReply::ContentReSendError:
        return Code::networkConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    // Our own aborts end as cancelled before this; an unasked cancel is the transfer time-out.
    case QNetworkReply::OperationCanceledError:
        return Code::timedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return Code::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return Code::notConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
        return Code::badURL;
    default:
        return Code::other;
    }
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

// The process-wide reachability belongs to the application's thread, where the views that follow
// it live: a note made on the network thread is handed over there, ahead of the transfer's own end
// (posted later), so a caller resuming on that end already sees it.
void noteReachability(void (BackendReachability::*note)())
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [note] { (BackendReachability::instance()->*note)(); },
        Qt::QueuedConnection);
}

// Tells the process-wide reachability what became of the reply: an HTTP head of any status is an
// answer, a connection that failed before one is the backend missing.
void reportReachability(QNetworkReply* reply)
{
    const auto hasHead
        = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [hasHead] {
        if (hasHead())
            noteReachability(&BackendReachability::noteAnswer);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, hasHead] {
        if (hasHead())
            noteReachability(&BackendReachability::noteAnswer);
        else if (meansNoBackend(reply->error()))
            noteReachability(&BackendReachability::noteUnreachable);
    });
}

int portOf(const QUrl& url)
{
    return url.port(
        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QString codingFailure(const QByteArray& contentEncoding)
{
    return QStringLiteral("the service sent an answer in a coding the client cannot read: ")
        + QString::fromLatin1(contentEncoding);
}

// Every transfer on the network thread, to find those whose connection came into doubt.
QSet<RequestTransfer*>& liveTransfers()
{
    static QSet<RequestTransfer*> transfers;
    return transfers;
}

} // namespace

std::exception_ptr RequestTransfer::transportFailure(
    NetworkError::Code code, QString description, bool sent, const QByteArray& verb)
{
    if (sent) {
        return std::make_exception_ptr(NoAnswerError(code, std::move(description),
            isRepeatable(verb) ? NoAnswerError::Request::read : NoAnswerError::Request::write));
    }
    return std::make_exception_ptr(NetworkError(code, std::move(description)));
}

RequestTransfer::RequestTransfer(std::shared_ptr<TransferLink> link, QNetworkRequest request,
    QByteArray verb, std::optional<QByteArray> body)
    : m_link(std::move(link))
    , m_request(std::move(request))
    , m_verb(std::move(verb))
    , m_body(std::move(body))
    , m_limit(RequestDispatch::answerLimit(m_request))
{
    // Asking for the codings ourselves turns Qt's decoding off: it would inflate all that arrived
    // before the caps could count a byte of it.
    m_request.setRawHeader("Accept-Encoding", ContentDecoder::acceptedCodings());
    m_request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

RequestTransfer::~RequestTransfer()
{
    liveTransfers().remove(this);
    dropHop();
}

template <typename Deliver> void RequestTransfer::toHandle(Deliver deliver)
{
    const std::lock_guard lock(m_link->mutex);
    if (DispatchedRequest* handle = m_link->handle) {
        QMetaObject::invokeMethod(
            handle, [handle, deliver] { deliver(handle); }, Qt::QueuedConnection);
    }
}

void RequestTransfer::start()
{
    liveTransfers().insert(this);
    m_asked.insert(m_request.url().adjusted(QUrl::RemoveFragment));
    startHop(m_request, m_verb, m_body);
}

void RequestTransfer::resume()
{
    if (m_reader && !m_finished)
        m_reader->readArrived();
}

void RequestTransfer::stop()
{
    m_finished = true;
    if (m_reader)
        m_reader->abandon();
    dropHop();
}

void RequestTransfer::startHop(
    const QNetworkRequest& request, const QByteArray& verb, const std::optional<QByteArray>& body)
{
    m_hopRequest = request;
    m_hopVerb = verb;
    m_hopBody = body;
    m_hopIsRedirect = false;
    QNetworkAccessManager* manager = NetworkThread::manager();
    if (RequestDispatch::hasOwnConnection(request))
        manager = NetworkThread::ownConnectionManager();
    else if (RequestDispatch::isBackgroundRead(request) && verb == "GET")
        manager = NetworkThread::backgroundManager();
    QNetworkReply* reply = nullptr;
    UnrepeatableBody* device = nullptr;
    HttpThreadGate gate(manager);
    if (isRepeatable(verb)) {
        if (body)
            reply = manager->sendCustomRequest(request, verb, *body);
        else if (verb == "GET")
            reply = manager->get(request);
        else
            reply = manager->sendCustomRequest(request, verb);
    } else {
        const QByteArray bytes = body.value_or(QByteArray());
        QNetworkRequest once(request);
        // Qt would otherwise copy the body into a buffer of its own, which it can replay. An
        // explicit length, zero included: without it some servers wait for a body that never
        // comes.
        once.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        once.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        device = new UnrepeatableBody(bytes);
        reply = manager->sendCustomRequest(once, verb, device);
        device->follow(reply);
    }
    m_hop = reply;
    m_hopManager = manager;
    m_hopBodyDevice = device;
    // The bound reaches Qt's reading thread only as a change to a request started there, so the
    // request starts now, also one with a body (which Qt would start from the event loop, after
    // this call), and the bound follows its start, both while the gate holds that thread.
    gate.startBounded(reply, [reply] { reply->setReadBufferSize(networkReadAhead); });
    reportReachability(reply);
    const bool hasDevice = device != nullptr;
    m_hopEmptyWrite = device && device->isEmpty();
    m_hopSent = false;
    connect(reply, &QNetworkReply::requestSent, this, [this, hasDevice] {
        m_hopSent = true;
        // With a body, the head goes out with its first bytes: only all of them count.
        if (!hasDevice)
            m_link->written = true;
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        m_hopSent = m_hopSent || sent > 0;
        if (total > 0 && sent >= total)
            m_link->written = true;
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &RequestTransfer::hopHead);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reader) {
            m_reader->readArrived();
        } else if (m_hopIsRedirect && m_hop) {
            m_redirectBodies += m_hop->readAll().size();
            if (m_redirectBodies > AnswerLimit::bytes(AnswerLimit::Kind::json))
                fail(std::make_exception_ptr(AnswerTooLargeError()));
        }
    });
    connect(reply, &QNetworkReply::finished, this, &RequestTransfer::hopFinished);
}

void RequestTransfer::hopHead()
{
    QNetworkReply* hop = m_hop;
    if (!hop || m_finished || m_hasHead || m_hopIsRedirect)
        return;
    const QVariant status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    if (code > 101 && code < 200) {
        interimHead(code);
        return;
    }
    if (isRedirectStatus(code) && hop->hasRawHeader("Location")) {
        m_hopIsRedirect = true;
        return;
    }
    m_hasHead = true;
    if (m_limit > 0) {
        const QVariant declared = hop->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > m_limit) {
            fail(std::make_exception_ptr(AnswerTooLargeError()));
            return;
        }
    }
    // The answer's own coding: every request of a redirect chain is read by its own head.
    const QByteArray contentEncoding = hop->rawHeader("Content-Encoding");
    const std::optional<ContentDecoder::Coding> coding = ContentDecoder::codingOf(contentEncoding);
    if (!coding) {
        fail(std::make_exception_ptr(VorixError(codingFailure(contentEncoding))));
        return;
    }
    AnswerReader::Hooks hooks;
    hooks.arrived = [this] {
        if (m_finished)
            return;
        QList<QByteArray> pieces = m_reader->takeArrived();
        qint64 size = 0;
        for (const QByteArray& piece : pieces)
            size += piece.size();
        m_link->inFlight += size;
        toHandle([pieces](DispatchedRequest* handle) { handle->receivePieces(pieces); });
    };
    hooks.mayRead = [link = m_link] {
        if (link->inFlight < streamWindow)
            return true;
        link->waiting = true;
        // The handle may have taken them meanwhile, before it could see `waiting`.
        return link->inFlight < streamWindow;
    };
    hooks.stopped = [this, contentEncoding](AnswerReader::Stop why) {
        switch (why) {
        case AnswerReader::Stop::tooLarge:
            fail(std::make_exception_ptr(AnswerTooLargeError()));
            break;
        case AnswerReader::Stop::undecodable:
            fail(std::make_exception_ptr(VorixError(codingFailure(contentEncoding))));
            break;
        case AnswerReader::Stop::windowTooLarge:
            fail(std::make_exception_ptr(
                VorixError(QStringLiteral(
                    "the service sent a zstd answer whose window is larger than the client reads "
                    "(%1 MiB)")
                               .arg(ContentDecoder::zstdWindowMax / (1024 * 1024)))));
            break;
        case AnswerReader::Stop::cutShort:
            // As a plain answer cut short fails: the service may have acted on the request.
            fail(transportFailure(NetworkError::Code::networkConnectionLost,
                QStringLiteral("the answer ended before its coded content did"), true, m_verb));
            break;
        case AnswerReader::Stop::none:
        case AnswerReader::Stop::abandoned:
            break;
        }
    };
    hooks.complete = [this] { finish(nullptr); };
    // A stream decodes at most the cap of the events waiting to be handled at a time.
    const auto streamRoom = [link = m_link] {
        return AnswerLimit::bytes(AnswerLimit::Kind::eventQueue) - link->inFlight;
    };
    m_reader = new AnswerReader(hop, *coding, m_limit, streamRoom, std::move(hooks), this);
    toHandle([code, headers = hop->rawHeaderPairs()](
                 DispatchedRequest* handle) { handle->receiveHead(code, headers); });
}

void RequestTransfer::hopFinished()
{
    // A head Qt reports only with the end.
    hopHead();
    QNetworkReply* hop = m_hop;
    if (m_finished || !hop)
        return;
    const QNetworkReply::NetworkError error = hop->error();
    const bool answered = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        && (error == QNetworkReply::NoError || isStatusError(error));
    if (!answered) {
        // A write may have taken effect once any of it was handed to a connection: Qt reads the
        // body only for a connection it holds, and tells of the bytes it wrote in notes of their
        // own, which a busy event loop may not have delivered when the connection's end is told.
        const auto* device = static_cast<const UnrepeatableBody*>(m_hopBodyDevice.data());
        const bool handedOver = m_hopEmptyWrite || m_hopSent || (device && device->isStarted());
        const bool sent = m_link->written || (handedOver && !failedBeforeConnecting(error));
        fail(transportFailure(transportCode(error),
            QStringLiteral("%1 (network error %2)").arg(hop->errorString()).arg(int(error)), sent,
            m_verb));
        return;
    }
    if (m_hopIsRedirect) {
        followRedirect();
        return;
    }
    if (m_reader)
        m_reader->transferEnded();
    else
        finish(nullptr);
}

void RequestTransfer::followRedirect()
{
    QNetworkReply* hop = m_hop;
    const int status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = hop->url()
                            .resolved(QUrl::fromEncoded(hop->rawHeader("Location")))
                            .adjusted(QUrl::RemoveFragment);
    if (!target.isValid() || !sameOrigin(m_request.url(), target)) {
        fail(redirectFailure(RedirectError::Kind::elsewhere,
            QStringLiteral("the service redirected the request to another address (HTTP %1), "
                           "which the client does not follow")
                .arg(status)));
        return;
    }
    if (m_asked.contains(target)) {
        fail(redirectFailure(RedirectError::Kind::loop,
            QStringLiteral("the service answered with a redirect loop (HTTP %1 back to an "
                           "address already asked)")
                .arg(status)));
        return;
    }
    if (m_redirects >= maximumRedirects(m_verb)) {
        fail(redirectFailure(RedirectError::Kind::loop,
            QStringLiteral("the service answered with a redirect loop (more than %1 redirects)")
                .arg(maximumRedirects(m_verb))));
        return;
    }
    const std::optional<QByteArray> verb = verbAfterRedirect(status, m_hopVerb);
    if (!verb) {
        // Only a GET could follow, and its answer is not the write's.
        fail(redirectFailure(RedirectError::Kind::elsewhere,
            QStringLiteral("the service answered the write with HTTP %1, a GET of another "
                           "address, which the client does not make in its place")
                .arg(status)));
        return;
    }
    ++m_redirects;
    m_asked.insert(target);
    const std::optional<QByteArray> body = *verb == m_hopVerb ? m_hopBody : std::nullopt;
    QNetworkRequest next(m_request);
    next.setUrl(target);
    if (!body)
        next.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    dropHop();
    startHop(next, *verb, body);
}

std::exception_ptr RequestTransfer::redirectFailure(RedirectError::Kind kind, QString description)
{
    // A write answered by a redirect has reached the service, which may have acted on it: the
    // user must not send it again as if it had not.
    if (!isRepeatable(m_verb) && (m_link->written || m_hopEmptyWrite)) {
        return transportFailure(NetworkError::Code::other,
            description + QStringLiteral("; the write was sent"), true, m_verb);
    }
    return std::make_exception_ptr(RedirectError(kind, std::move(description)));
}

// Qt's HTTP/1.1 reader skips a 100 Continue, but takes any other interim head (102 Processing,
// 103 Early Hints) for the whole answer: the reply ends there, and the real answer that follows
// stays on the connection, where the next request Qt sends on it would read it as its own. So
// such a head is never the answer: the request fails as sent without one (it reached the
// service, which acts on it; a read says so in a read's words), and its access manager is retired
// with its connections. A request of that manager that Qt has not told sent yet may have gone out
// on that connection after the head (Qt tells of the head before it hands the connection on, and
// the two notes come in that order): it is asked again on a fresh manager when nothing of it can
// have left, and ends as sent without an answer otherwise. One told sent went out on another
// connection and reads on.
//
// Invariant: a write is asked again only once it cannot go out on the old manager any more. Its
// old reply lives on until a deferred delete, and Qt may hand it the connection freed by the
// head meanwhile; dropping the hop withholds its body first, so that request never leaves.
void RequestTransfer::interimHead(int status)
{
    QNetworkAccessManager* manager = m_hopManager;
    NetworkThread::retire(manager);
    const QSet<RequestTransfer*> transfers = liveTransfers();
    for (RequestTransfer* other : transfers) {
        if (other != this && other->m_hopManager == manager)
            other->connectionInDoubt();
    }
    fail(transportFailure(NetworkError::Code::other,
        QStringLiteral("the service sent an interim head (HTTP %1), which the network library "
                       "takes for the whole answer: the answer after it cannot be read")
            .arg(status),
        true, m_verb));
}

void RequestTransfer::connectionInDoubt()
{
    if (m_finished || !m_hop || m_hasHead || m_hopIsRedirect || m_hopSent)
        return;
    const auto* device = static_cast<const UnrepeatableBody*>(m_hopBodyDevice.data());
    const bool nothingLeft
        = isRepeatable(m_hopVerb) || (device && !m_hopEmptyWrite && !device->isStarted());
    if (!nothingLeft) {
        fail(transportFailure(NetworkError::Code::networkConnectionLost,
            QStringLiteral("the connection the request went out on carried another request's "
                           "answer"),
            true, m_verb));
        return;
    }
    const QNetworkRequest request = m_hopRequest;
    const QByteArray verb = m_hopVerb;
    const std::optional<QByteArray> body = m_hopBody;
    dropHop();
    startHop(request, verb, body);
}

void RequestTransfer::fail(std::exception_ptr failure)
{
    dropHop();
    finish(std::move(failure));
}

void RequestTransfer::finish(std::exception_ptr failure)
{
    if (m_finished)
        return;
    m_finished = true;
    QList<QByteArray> answer;
    if (m_reader) {
        if (failure)
            m_reader->abandon();
        else
            answer = m_reader->takeArrived();
    }
    toHandle([failure, answer](DispatchedRequest* handle) { handle->receiveEnd(failure, answer); });
}

void RequestTransfer::dropHop()
{
    if (!m_hop)
        return;
    QNetworkReply* hop = m_hop;
    m_hop = nullptr;
    hop->disconnect(this);
    // Qt reads a write's body on this thread, as it sends it: a reply let go sends no more of it.
    if (auto* device = static_cast<UnrepeatableBody*>(m_hopBodyDevice.data()))
        device->withhold();
    m_hopBodyDevice = nullptr;
    // Deleting a reply ends its transfer. It is never aborted: Qt sets the error of an error
    // status (and of a transfer failing meanwhile) in a call of its own, after the head, and a
    // second error, the abort's, makes it report an internal problem.
    hop->deleteLater();
}

} // namespace Vorix
