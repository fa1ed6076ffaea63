/*
 * Sends a request through RequestDispatch and gathers the answer into one HttpResponse. perform
 * owns the dispatched request, waits for it to finish, rethrows its failure if there is one, and
 * only then reads status, headers and body.
 */
#include "HttpExchange.h"

#include "API/Generated/DispatchedRequest.h"
#include "API/Generated/RequestDispatch.h"

#include "Support/VorixError.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>

namespace Vorix::HttpExchange {

namespace {

// Deletion waits for the event loop, since the coroutine may resume, and end, inside the object's
// own finished signal.
struct DeleteLater
{
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

} // namespace

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(RequestDispatch::defaultIdleTimeout.count()));
    return request;
}

DispatchedRequest* start(
    const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, bool hasBody)
{
    return RequestDispatch::start(
        request, verb, hasBody ? std::optional<QByteArray>(body) : std::nullopt);
}

QCoro::Task<HttpResponse> perform(
    QNetworkRequest request, QByteArray verb, QByteArray body, bool hasBody, CancelToken cancel)
{
    // Checked before start, so a call that is already cancelled sends nothing.
    cancel.throwIfCancelled();
    std::unique_ptr<DispatchedRequest, DeleteLater> dispatched(start(request, verb, body, hasBody));
    // The cancel callback may outlive the request; the guard then turns null and the callback does
    // nothing.
    QPointer<DispatchedRequest> guard(dispatched.get());
    cancel.onCancel(dispatched.get(), [guard] {
        if (guard)
            guard->cancel();
    });
    // A signal emitted before the await would never be seen, and the coroutine would wait forever.
    if (!dispatched->isFinished())
        co_await qCoro(dispatched.get(), &DispatchedRequest::finished);
    if (const std::exception_ptr failure = dispatched->failure())
        std::rethrow_exception(failure);
    HttpResponse response;
    response.statusCode = dispatched->status();
    response.headers = dispatched->headers();
    QCoro::Task<QByteArray> whole = RequestDispatch::joined(dispatched->takeArrived());
    response.body = co_await std::move(whole);
    co_return response;
}

} // namespace Vorix::HttpExchange
