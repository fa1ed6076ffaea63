#pragma once

#include "API/Generated/HttpBody.h"
#include "API/Generated/HttpTypes.h"
#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>
#include <optional>

namespace Vorix::OpenAPI {

// A response head and its unread body (null when the answer had none).
struct TransportResponse
{
    HttpResponse response;
    std::shared_ptr<HttpBody> body;
};

// Sends one request. The request's path (with its query) is appended to the path of `baseURL`.
// The call resumes as soon as the response head is known; the body is read later, if at all.
// Every HTTP status is an answer, 4xx and 5xx included; only a request that produced no answer
// throws (no connection, time-out: NetworkError; `cancel` fired: CancelledError).
class ClientTransport
{
public:
    virtual ~ClientTransport() = default;

    virtual QCoro::Task<TransportResponse> send(HttpRequest request, std::optional<QByteArray> body,
        QUrl baseURL, QString operationId, CancelToken cancel)
        = 0;
};

} // namespace Vorix::OpenAPI
