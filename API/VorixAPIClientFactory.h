#pragma once

#include "API/BearerAuthMiddleware.h"
#include "API/Generated/ClientInterface.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace Vorix {

// Assembles a ready generated client for a server URL: the shared network
// transport, request bodies written with sorted keys and indentation, and the
// bearer middleware when a token source is given.
class VorixAPIClientFactory
{
public:
    using TokenOperation = BearerAuthMiddleware::TokenOperation;

    // A fixed token (even an empty one) installs the middleware with a refresh
    // that yields nothing, so such a client never retries; no token means no
    // middleware at all. With a deadline, every request fails once it has taken
    // that long in all (for calls the user waits for).
    static VorixAPI::Client makeClient(const QUrl& serverURL,
        std::optional<QString> accessToken = std::nullopt,
        std::optional<std::chrono::milliseconds> deadline = std::nullopt);
    static VorixAPI::Client makeClient(
        const QUrl& serverURL, TokenOperation currentToken, TokenOperation refreshToken);
    // The text forms throw VorixAPIError::invalidServerURL with the text when it
    // is no URL.
    static VorixAPI::Client makeClient(
        const QString& serverURL, std::optional<QString> accessToken = std::nullopt);
    static VorixAPI::Client makeClient(
        const QString& serverURL, TokenOperation currentToken, TokenOperation refreshToken);

    // The same assembly over another transport (tests).
    static VorixAPI::Client makeClient(const QUrl& serverURL,
        std::shared_ptr<OpenAPI::ClientTransport> transport,
        std::optional<std::pair<TokenOperation, TokenOperation>> tokens);

    // The URL a server URL text stands for; throws
    // VorixAPIError::invalidServerURL.
    static QUrl parseServerURL(const QString& serverURL);
};

} // namespace Vorix
