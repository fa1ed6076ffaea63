/*
 * Sends one GET to the health path and reports the deployment headers found in the answer. The
 * public method hands a copy of the object and its token provider to a free coroutine, which
 * builds the request, adds the token if there is one, and filters the headers by a fixed list.
 */
#include "VorixDiagnosticsAPI.h"

#include "HttpExchange.h"
#include "VorixAPIError.h"

#include "API/Generated/RequestDispatch.h"

namespace Vorix {

namespace {

// The parameters are copies in the coroutine's frame, so the probe can outlive the object it was
// started from.
QCoro::Task<BackendDiagnostics> probe(
    VorixDiagnosticsAPI diagnostics, TokenProvider currentToken, CancelToken cancel)
{
    // The path join and URL checks are the raw client's; the token is asked for separately.
    const VorixURLSessionAPI urls(diagnostics.baseURL());
    QNetworkRequest request = HttpExchange::makeRequest(urls.makeURL(QStringLiteral("/health")));
    // The health check never waits behind other answers for a connection.
    RequestDispatch::setOwnConnection(request);
    std::optional<QString> token;
    if (currentToken)
        token = co_await currentToken();
    // Without a token, or with an empty one, the request goes out with no Authorization header.
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());

    const HttpResponse response
        = co_await HttpExchange::perform(request, "GET", {}, false, std::move(cancel));
    BackendDiagnostics result;
    result.baseURL = diagnostics.baseURL().toString(QUrl::FullyEncoded);
    // An answer without a status gives a result with the base URL and no headers, not an error.
    if (!response.statusCode)
        co_return result;
    if (!response.isSuccess()) {
        throw VorixAPIError::unexpectedAuthResponse(
            QStringLiteral("HTTP ") + QString::number(*response.statusCode));
    }
    for (const QString& name : VorixDiagnosticsAPI::authorityHeaders()) {
        // A missing header and an empty one are treated alike: neither gets an entry.
        const auto value = response.header(name.toLatin1());
        if (value && !value->isEmpty())
            result.authorityHeaders.insert(name, QString::fromUtf8(*value));
    }
    co_return result;
}

} // namespace

VorixDiagnosticsAPI::VorixDiagnosticsAPI(QUrl baseURL, TokenProvider currentToken)
    : m_baseURL(std::move(baseURL))
    , m_currentToken(std::move(currentToken))
{
}

VorixDiagnosticsAPI::VorixDiagnosticsAPI(QUrl baseURL, std::optional<QString> accessToken)
    : m_baseURL(std::move(baseURL))
    , m_currentToken(
          [accessToken]() -> QCoro::Task<std::optional<QString>> { co_return accessToken; })
{
}

const QList<QString>& VorixDiagnosticsAPI::authorityHeaders()
{
    // Built once and kept for the process, so the returned reference stays valid.
    static const QList<QString> names {
        QStringLiteral("x-vorix-deployment-role"),
        QStringLiteral("x-vorix-storage-namespace"),
        QStringLiteral("x-vorix-processing-boundary"),
        QStringLiteral("x-vorix-kernel-adapter"),
        QStringLiteral("x-vorix-kernel-adapter-profile"),
    };
    return names;
}

QCoro::Task<BackendDiagnostics> VorixDiagnosticsAPI::probeBackend(CancelToken cancel) const
{
    return probe(*this, m_currentToken, std::move(cancel));
}

} // namespace Vorix
