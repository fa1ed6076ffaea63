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
    QCoro::Task<std::optional<QString>> asking = currentToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (token && !token->isEmpty())
        first.headerFields.set("Authorization", bearer(*token));

    // The body is bytes in memory, so the retry sends exactly the same bytes.
    QCoro::Task<OpenAPI::TransportResponse> sending = next(first, body, baseURL);
    OpenAPI::TransportResponse answer = co_await std::move(sending);
    if (answer.response.status != 401)
        co_return answer;

    QCoro::Task<std::optional<QString>> refreshing = refreshToken();
    const std::optional<QString> refreshed = co_await std::move(refreshing);
    if (!refreshed || refreshed->isEmpty())
        co_return answer;

    // Let the first answer go (and its connection) before sending again.
    answer = {};
    OpenAPI::HttpRequest retry = std::move(request);
    retry.headerFields.set("Authorization", bearer(*refreshed));
    QCoro::Task<OpenAPI::TransportResponse> resending
        = next(std::move(retry), std::move(body), std::move(baseURL));
    co_return co_await std::move(resending);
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
