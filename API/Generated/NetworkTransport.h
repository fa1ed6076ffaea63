#pragma once

#include "API/Generated/ClientTransport.h"
#include "API/Generated/RequestDispatch.h"

namespace Vorix::OpenAPI {

// The default transport: QNetworkAccessManager on the network thread. Requests time out after the
// idle time-out without progress (and, with a deadline, once it has passed), follow redirects only
// within their origin (a bearer token never leaves it), send a POST without a body with no
// Content-Type, go out at most once when they are writes, and resume as soon as the response head
// arrives; the body is read only when asked for, and dropping it aborts the transfer. The answers
// of the operations repeated in the background (PolledOperations) are capped as the raw client caps
// its polled reads.
class NetworkTransport : public ClientTransport
{
public:
    // Over the network thread (see NetworkThread).
    explicit NetworkTransport(
        std::chrono::milliseconds idleTimeout = RequestDispatch::defaultIdleTimeout);

    // The request's URL: the base URL's own path, without a trailing "/", followed by the
    // request's already encoded path and query. Never re-encodes or normalises the path.
    static QUrl requestURL(const QUrl& baseURL, const QByteArray& pathAndQuery);

    // How long each request may take in all, for calls the user waits for (none: no bound).
    void setDeadline(std::optional<std::chrono::milliseconds> deadline) { m_deadline = deadline; }

    QCoro::Task<TransportResponse> send(HttpRequest request, std::optional<QByteArray> body,
        QUrl baseURL, QString operationId, CancelToken cancel) override;

private:
    std::chrono::milliseconds m_idleTimeout;
    std::optional<std::chrono::milliseconds> m_deadline;
};

} // namespace Vorix::OpenAPI
