/*
 * Builds generated clients by funnelling the public overloads into one that takes a transport and
 * an optional pair of token operations. Text URLs are parsed first and passed to the matching QUrl
 * overload, which picks a network transport. The pair's order is a contract: the current token
 * comes first, the refresh second.
 */
#include "VorixAPIClientFactory.h"

#include "API/Generated/NetworkTransport.h"
#include "API/VorixAPIError.h"

namespace Vorix {

namespace {

// The token is a by-value parameter, so it is copied into the coroutine's frame and does not
// depend on the lambda that made the call.
QCoro::Task<std::optional<QString>> givenToken(std::optional<QString> token) { co_return token; }

QCoro::Task<std::optional<QString>> absentToken() { co_return std::nullopt; }

} // namespace

VorixAPI::Client VorixAPIClientFactory::makeClient(const QUrl& serverURL,
    std::shared_ptr<OpenAPI::ClientTransport> transport,
    std::optional<std::pair<TokenOperation, TokenOperation>> tokens)
{
    QList<std::shared_ptr<OpenAPI::ClientMiddleware>> middlewares;
    if (tokens)
        middlewares.append(std::make_shared<BearerAuthMiddleware>(
            std::move(tokens->first), std::move(tokens->second)));
    return VorixAPI::Client(
        serverURL, OpenAPI::Configuration(), std::move(transport), std::move(middlewares));
}

VorixAPI::Client VorixAPIClientFactory::makeClient(const QUrl& serverURL,
    std::optional<QString> accessToken, std::optional<std::chrono::milliseconds> deadline)
{
    std::optional<std::pair<TokenOperation, TokenOperation>> tokens;
    // Tests presence, not content: an empty string still creates the pair, while nullopt leaves it
    // unset.
    if (accessToken) {
        // A plain lambda handing its copy to a coroutine parameter, never a
        // capturing coroutine.
        tokens.emplace(
            [token = *accessToken] { return givenToken(token); }, [] { return absentToken(); });
    }
    auto transport = std::make_shared<OpenAPI::NetworkTransport>();
    // An absent deadline is passed on as it is.
    transport->setDeadline(deadline);
    return makeClient(serverURL, std::move(transport), std::move(tokens));
}

VorixAPI::Client VorixAPIClientFactory::makeClient(
    const QUrl& serverURL, TokenOperation currentToken, TokenOperation refreshToken)
{
    return makeClient(serverURL, std::make_shared<OpenAPI::NetworkTransport>(),
        std::pair(std::move(currentToken), std::move(refreshToken)));
}

VorixAPI::Client VorixAPIClientFactory::makeClient(
    const QString& serverURL, std::optional<QString> accessToken)
{
    // The deadline parameter is left at its default here, so clients made from text have none.
    return makeClient(parseServerURL(serverURL), std::move(accessToken));
}

VorixAPI::Client VorixAPIClientFactory::makeClient(
    const QString& serverURL, TokenOperation currentToken, TokenOperation refreshToken)
{
    return makeClient(parseServerURL(serverURL), std::move(currentToken), std::move(refreshToken));
}

QUrl VorixAPIClientFactory::parseServerURL(const QString& serverURL)
{
    // Strict mode rejects malformed text, where tolerant mode would repair it, for example by
    // encoding a stray space.
    const QUrl url(serverURL, QUrl::StrictMode);
    if (serverURL.isEmpty() || !url.isValid())
        throw VorixAPIError::invalidServerURL(serverURL);
    return url;
}

} // namespace Vorix
