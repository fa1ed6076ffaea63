#pragma once

#include "API/Generated/ClientTransport.h"

#include <functional>

namespace Vorix::OpenAPI {

// One step of the chain between an operation and the transport. A middleware may change the
// request, send it on through `next` any number of times, and change the response it returns.
class ClientMiddleware
{
public:
    using Next = std::function<QCoro::Task<TransportResponse>(
        HttpRequest request, std::optional<QByteArray> body, QUrl baseURL)>;

    virtual ~ClientMiddleware() = default;

    // The name reported when this middleware fails.
    virtual QString typeName() const = 0;

    virtual QCoro::Task<TransportResponse> intercept(HttpRequest request,
        std::optional<QByteArray> body, QUrl baseURL, QString operationId, Next next)
        = 0;
};

} // namespace Vorix::OpenAPI
