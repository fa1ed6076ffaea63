#include "BearerAuthMiddleware.h"

namespace Vorix {

namespace {

QByteArray bearer(const QString& token) { return QByteArrayLiteral("Bearer ") + token.toUtf8(); }

QCoro::Task<OpenAPI::TransportResponse> authorizeAndSend(
    BearerAuthMiddleware::TokenOperation currentToken,
    BearerAuthMiddleware::TokenOperation refreshToken, OpenAPI::HttpRequest request,
    std::optional<QByteArray> body, QUrl baseURL, OpenAPI::ClientMiddleware::Next next)
{
    OpenAPI::HttpRequest first = request;
    const std::optional<QString> token = co_await currentToken();
    if (token && !token->isEmpty())
        first.headerFields.set("Authorization", bearer(*token));

    // The body is bytes in memory, so the retry sends exactly the same bytes.
    OpenAPI::TransportResponse answer = co_await next(first, body, baseURL);
    if (answer.response.status != 401)
        co_return answer;

    const std::optional<QString> refreshed = co_await refreshToken();
    if (!refreshed || refreshed->isEmpty())
        co_return answer;

    // Let the first answer go (and its connection) before sending again.
    answer = {};
    OpenAPI::HttpRequest retry = std::move(request);
    retry.headerFields.set("Authorization", bearer(*refreshed));
    co_return co_await next(std::move(retry), std::move(body), std::move(baseURL));
}

} // namespace

BearerAuthMiddleware::BearerAuthMiddleware(TokenOperation currentToken, TokenOperation refreshToken)
    : m_currentToken(std::move(currentToken))
    , m_refreshToken(std::move(refreshToken))
{
}

QCoro::Task<OpenAPI::TransportResponse> BearerAuthMiddleware::intercept(
    OpenAPI::HttpRequest request, std::optional<QByteArray> body, QUrl baseURL, QString operationId,
    Next next)
{
    Q_UNUSED(operationId);
    // The frame holds copies of the operations, so it does not depend on this object.
    return authorizeAndSend(m_currentToken, m_refreshToken, std::move(request), std::move(body),
        std::move(baseURL), std::move(next));
}

} // namespace Vorix
