#pragma once

#include "API/Generated/ClientMiddleware.h"

#include <functional>
#include <optional>

namespace Vorix {

// Attaches the user's access token to every request of a generated client and, when the backend
// answers 401, asks once for a refreshed token and repeats the request once with it. Whether
// concurrent refreshes share one backend call is the refresh operation's business.
//
// The token operations must not be coroutine lambdas with captures: such a lambda's captures live
// in the lambda object, not in the coroutine frame. Forward to a member or free coroutine.
class BearerAuthMiddleware : public OpenAPI::ClientMiddleware
{
public:
    using TokenOperation = std::function<QCoro::Task<std::optional<QString>>()>;

    BearerAuthMiddleware(TokenOperation currentToken, TokenOperation refreshToken);

    QString typeName() const override { return QStringLiteral("BearerAuthMiddleware"); }

    QCoro::Task<OpenAPI::TransportResponse> intercept(OpenAPI::HttpRequest request,
        std::optional<QByteArray> body, QUrl baseURL, QString operationId, Next next) override;

private:
    TokenOperation m_currentToken;
    TokenOperation m_refreshToken;
};

} // namespace Vorix
