/*
 * Turns a request into a `DispatchedRequest` and hands back its answer in two stages. `send`
 * builds the URL, starts the request and sleeps in `HeadAwaiter` until the head is known, then
 * returns status and fields with a `NetworkBody` that owns the running request. `collect` on that
 * body waits for the rest; letting go of the body cancels the request.
 */
#include "NetworkTransport.h"

#include "DispatchedRequest.h"
#include "PolledOperations.h"
#include "RequestDispatch.h"

#include "Support/VorixError.h"

#include <QCoroSignal>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>

namespace Vorix::OpenAPI {

namespace {

// Resumes the awaiting frame once the answer's head is known or the request has finished,
// whichever comes first, exactly once.
struct HeadAwaiter
{
    DispatchedRequest* request;
    QMetaObject::Connection finished;
    QMetaObject::Connection head;

    // Signals emitted before this point will not come again, so a request already that far must
    // not suspend.
    bool await_ready() const { return request->isFinished() || request->hasHead(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both connections go before the resume: the frame may run to its end and destroy this
        // awaiter, and a second signal would then resume a dead frame.
        auto resume = [this, handle]() {
            QObject::disconnect(finished);
            QObject::disconnect(head);
            handle.resume();
        };
        finished = QObject::connect(request, &DispatchedRequest::finished, request, resume);
        head = QObject::connect(request, &DispatchedRequest::headArrived, request, resume);
    }

    void await_resume() const { }
};

// Owns the request: reading waits for the end of the transfer; dropping it stops the transfer.
class NetworkBody : public HttpBody
{
public:
    explicit NetworkBody(DispatchedRequest* request)
        : m_request(request)
    {
    }

    ~NetworkBody() override
    {
        if (!m_request)
            return;
        m_request->cancel();
        // Deferred, because the destructor may run inside one of the request's own signals.
        m_request->deleteLater();
    }

    QCoro::Task<QByteArray> collect() override;

private:
    QPointer<DispatchedRequest> m_request;
};

QCoro::Task<QByteArray> NetworkBody::collect()
{
    // The frame's own pointer: this body, and `m_request` with it, may be gone after the wait, and
    // a null here then means the request was deleted.
    QPointer<DispatchedRequest> request = m_request;
    if (!request)
        throw CancelledError();
    if (!request->isFinished())
        co_await qCoro(request.data(), &DispatchedRequest::finished);
    if (!request)
        throw CancelledError();
    // Checked before the bytes are taken, so a transfer that broke off is not returned as a
    // shorter body.
    if (const std::exception_ptr failure = request->failure())
        std::rethrow_exception(failure);
    QCoro::Task<QByteArray> body = RequestDispatch::joined(request->takeArrived());
    co_return co_await std::move(body);
}

} // namespace

NetworkTransport::NetworkTransport(std::chrono::milliseconds idleTimeout)
    : m_idleTimeout(idleTimeout)
{
}

QUrl NetworkTransport::requestURL(const QUrl& baseURL, const QByteArray& pathAndQuery)
{
    QUrl base = baseURL;
    // A query or fragment left in the base would end up before the appended path. A base path
    // "/api//" with "/items?limit=5" gives "/api/items?limit=5".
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
    cancel.throwIfCancelled();

    const QUrl url = requestURL(baseURL, request.path);
    // A relative URL, as an empty base gives, counts as valid to QUrl, hence the separate scheme
    // check.
    if (!url.isValid() || url.scheme().isEmpty())
        throw NetworkError(NetworkError::Code::badURL,
            QStringLiteral("invalid request URL: %1").arg(url.errorString()));

    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(int(m_idleTimeout.count()));
    if (m_deadline)
        RequestDispatch::setDeadline(networkRequest, *m_deadline);
    // The same cap, stopped as the bytes arrive, as the raw client's polled reads, and the same
    // connections apart from the user's requests.
    if (PolledOperations::answersOneSmallObject(operationId)) {
        RequestDispatch::setAnswerLimit(networkRequest, AnswerLimit::Kind::polledObject);
        RequestDispatch::setBackgroundRead(networkRequest);
    }
    for (const auto& [name, value] : request.headerFields.fields())
        networkRequest.setRawHeader(name, value);

    DispatchedRequest* dispatched = RequestDispatch::start(networkRequest, request.method, body);
    // The body object owns the request from here on, whatever happens.
    auto networkBody = std::make_shared<NetworkBody>(dispatched);
    cancel.onCancel(dispatched, [dispatched]() { dispatched->cancel(); });

    HeadAwaiter head { dispatched, {}, {} };
    co_await head;

    // Finished without a head; `failure()` has to be set here, since rethrowing a null pointer is
    // undefined.
    if (!dispatched->hasHead())
        std::rethrow_exception(dispatched->failure());

    TransportResponse answer;
    answer.response.status = *dispatched->status();
    // Appended rather than set, so that repeated fields all survive.
    for (const auto& [name, value] : dispatched->headers())
        answer.response.headerFields.append(name, value);
    answer.body = std::move(networkBody);
    co_return answer;
}

} // namespace Vorix::OpenAPI
