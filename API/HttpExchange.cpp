#include "HttpExchange.h"

#include "API/Generated/RequestDispatch.h"

#include "Support/VorixError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace Vorix::HttpExchange {

namespace {

struct DeleteLater
{
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

} // namespace

QNetworkAccessManager* sharedAccessManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return manager;
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(RequestDispatch::defaultIdleTimeout.count()));
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QNetworkReply* start(
    const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, bool hasBody)
{
    return RequestDispatch::start(sharedAccessManager(), request, verb,
        hasBody ? std::optional<QByteArray>(body) : std::nullopt);
}

bool isHttpAnswer(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return true;
    // Qt flags an error status with an error code of its own; under 400 the error is the
    // transfer's (a body that did not decode, say), and the answer is not whole.
    if (status.toInt() < 400)
        return false;
    // Below 100 the connection itself failed (closed mid-body, timed out, aborted, refused
    // redirect); a protocol failure is a broken answer. Everything else is how Qt labels an HTTP
    // status (401 is AuthenticationRequiredError, 400 ProtocolInvalidOperationError, ...).
    // A refused resend (the answer to a redirected request was lost) is no answer either.
    return error >= 100 && error != QNetworkReply::ProtocolFailure
        && error != QNetworkReply::ProtocolUnknownError
        && error != QNetworkReply::ContentReSendError;
}

NetworkError transportError(QNetworkReply* reply)
{
    using Code = NetworkError::Code;
    Code code = Code::other;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        code = Code::cannotConnectToHost;
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProtocolFailure:
    // The connection closed before the answer and the request must not go out again.
    case QNetworkReply::ContentReSendError:
        code = Code::networkConnectionLost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = Code::cannotFindHost;
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    // Our own aborts are told apart by the caller; an unasked cancel is the transfer time-out.
    case QNetworkReply::OperationCanceledError:
        code = Code::timedOut;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        code = Code::secureConnectionFailed;
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        code = Code::notConnectedToInternet;
        break;
    case QNetworkReply::ProtocolUnknownError:
        code = Code::badURL;
        break;
    default:
        break;
    }
    return NetworkError(code, reply->errorString());
}

QList<QPair<QByteArray, QByteArray>> headersOf(QNetworkReply* reply)
{
    return reply->rawHeaderPairs();
}

QCoro::Task<HttpResponse> perform(
    QNetworkRequest request, QByteArray verb, QByteArray body, bool hasBody, CancelToken cancel)
{
    cancel.throwIfCancelled();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(request, verb, body, hasBody));
    // Shared with the cancel handler, which may run after this frame has ended.
    auto abortedByUs = std::make_shared<bool>(false);
    QPointer<QNetworkReply> guard(reply.get());
    cancel.onCancel(reply.get(), [guard, abortedByUs] {
        *abortedByUs = true;
        if (guard)
            guard->abort();
    });
    if (!reply->isFinished())
        co_await reply.get();

    if (const std::exception_ptr stopped = RequestDispatch::answerFailure(reply.get()))
        std::rethrow_exception(stopped);
    if (!isHttpAnswer(reply.get()) && reply->error() != QNetworkReply::NoError) {
        if (*abortedByUs)
            throw CancelledError();
        throw transportError(reply.get());
    }
    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response.statusCode = status.toInt();
    response.headers = headersOf(reply.get());
    response.body = RequestDispatch::readAnswer(reply.get());
    co_return response;
}

} // namespace Vorix::HttpExchange
