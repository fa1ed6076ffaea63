#include "NetworkTransport.h"

#include "RequestDispatch.h"

#include "Support/VorixError.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <coroutine>

namespace Vorix::OpenAPI {

namespace {

// Whether the reply's final head is known: a status that is not a redirect Qt is about to follow.
bool headArrived(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        && !RequestDispatch::isRedirectHead(reply);
}

// Resumes the awaiting frame once the head is known or the reply has finished, whichever comes
// first, exactly once.
struct HeadAwaiter
{
    QNetworkReply* reply;
    QMetaObject::Connection finished;
    QMetaObject::Connection metaData;

    bool await_ready() const { return reply->isFinished() || headArrived(reply); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resume = [this, handle]() {
            QObject::disconnect(finished);
            QObject::disconnect(metaData);
            handle.resume();
        };
        finished = QObject::connect(reply, &QNetworkReply::finished, reply, resume);
        metaData
            = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, resume]() {
                  if (headArrived(reply))
                      resume();
              });
    }

    void await_resume() const { }
};

struct FinishedAwaiter
{
    QNetworkReply* reply;
    QMetaObject::Connection finished;

    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        finished = QObject::connect(reply, &QNetworkReply::finished, reply, [this, handle]() {
            QObject::disconnect(finished);
            handle.resume();
        });
    }
    void await_resume() const { }
};

// Whether the reply's error only reflects its HTTP status (4xx/5xx), not a failed transfer.
bool isHttpStatusError(QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::ContentReSendError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied
               && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError
            && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

NetworkError::Code codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return NetworkError::Code::cannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return NetworkError::Code::cannotFindHost;
    case QNetworkReply::RemoteHostClosedError:
    // The connection closed before the answer and the request must not go out again.
    case QNetworkReply::ContentReSendError:
        return NetworkError::Code::networkConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError:
        // Our own aborts are told apart before this; Qt's transfer time-out lands here.
        return NetworkError::Code::timedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError::Code::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkError::Code::notConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
        return NetworkError::Code::badURL;
    default:
        return NetworkError::Code::other;
    }
}

// Owns the reply: reading waits for the end of the transfer; dropping it stops the transfer.
class NetworkBody : public HttpBody
{
public:
    NetworkBody(QNetworkReply* reply, std::shared_ptr<bool> aborted)
        : m_reply(reply)
        , m_aborted(std::move(aborted))
    {
    }

    ~NetworkBody() override
    {
        if (!m_reply)
            return;
        // An error answer already carries its error; aborting it as well makes Qt report a second
        // one. Deleting it is enough to drop the connection.
        if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError) {
            *m_aborted = true;
            m_reply->abort();
        }
        m_reply->deleteLater();
    }

    QCoro::Task<QByteArray> collect() override;

private:
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<bool> m_aborted;
};

[[noreturn]] void throwTransferFailure(QNetworkReply* reply, bool aborted)
{
    if (const std::exception_ptr stopped = RequestDispatch::answerFailure(reply))
        std::rethrow_exception(stopped);
    if (aborted)
        throw CancelledError();
    throw NetworkError(codeFor(reply->error()),
        QStringLiteral("%1 (network error %2)").arg(reply->errorString()).arg(int(reply->error())));
}

QCoro::Task<QByteArray> NetworkBody::collect()
{
    QPointer<QNetworkReply> reply = m_reply;
    std::shared_ptr<bool> aborted = m_aborted;
    if (!reply)
        throw CancelledError();
    FinishedAwaiter finished { reply.data(), {} };
    co_await finished;
    if (!reply)
        throw CancelledError();
    if (RequestDispatch::answerFailure(reply)
        || (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply)))
        throwTransferFailure(reply, *aborted);
    co_return RequestDispatch::readAnswer(reply);
}

} // namespace

NetworkTransport::NetworkTransport(std::chrono::milliseconds idleTimeout)
    : NetworkTransport(sharedManager(), idleTimeout)
{
}

NetworkTransport::NetworkTransport(
    QNetworkAccessManager* manager, std::chrono::milliseconds idleTimeout)
    : m_manager(manager)
    , m_idleTimeout(idleTimeout)
{
}

QNetworkAccessManager* NetworkTransport::sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QUrl NetworkTransport::requestURL(const QUrl& baseURL, const QByteArray& pathAndQuery)
{
    QUrl base = baseURL;
    base.setQuery(QString());
    base.setFragment(QString());
    QByteArray text = base.toEncoded();
    while (text.endsWith('/'))
        text.chop(1);
    return QUrl::fromEncoded(text + pathAndQuery, QUrl::StrictMode);
}

QCoro::Task<TransportResponse> NetworkTransport::send(HttpRequest request,
    std::optional<QByteArray> body, QUrl baseURL, QString operationId, CancelToken cancel)
{
    Q_UNUSED(operationId);
    QPointer<QNetworkAccessManager> manager = m_manager;
    if (!manager)
        throw NetworkError(NetworkError::Code::other, QStringLiteral("no network manager"));
    cancel.throwIfCancelled();

    const QUrl url = requestURL(baseURL, request.path);
    if (!url.isValid() || url.scheme().isEmpty())
        throw NetworkError(NetworkError::Code::badURL,
            QStringLiteral("invalid request URL: %1").arg(url.errorString()));

    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(int(m_idleTimeout.count()));
    networkRequest.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : request.headerFields.fields())
        networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = RequestDispatch::start(manager, networkRequest, request.method, body);

    auto aborted = std::make_shared<bool>(false);
    // The body object owns the reply from here on, whatever happens.
    auto networkBody = std::make_shared<NetworkBody>(reply, aborted);
    cancel.onCancel(reply, [reply, aborted]() {
        *aborted = true;
        reply->abort();
    });

    HeadAwaiter head { reply, {}, {} };
    co_await head;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || RequestDispatch::answerFailure(reply)
        || (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply)))
        throwTransferFailure(reply, *aborted);

    TransportResponse answer;
    answer.response.status = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.response.headerFields.append(name, value);
    answer.body = std::move(networkBody);
    co_return answer;
}

} // namespace Vorix::OpenAPI
