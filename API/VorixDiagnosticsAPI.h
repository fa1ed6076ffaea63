#pragma once

#include "VorixURLSessionAPI.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

namespace Vorix {

// Which backend deployment the client talks to, as the health endpoint's headers describe it.
struct BackendDiagnostics
{
    // The client's base URL as text (not the health URL).
    QString baseURL;
    // Header name (lower case, as listed in `VorixDiagnosticsAPI::authorityHeaders`) to value,
    // for the headers the answer carried with a value.
    QMap<QString, QString> authorityHeaders;

    bool operator==(const BackendDiagnostics&) const = default;
};

// Asks the backend's health endpoint once. The token comes from the same closure every other
// backend call uses, asked at probe time, so a refreshed token is picked up.
class VorixDiagnosticsAPI
{
public:
    VorixDiagnosticsAPI(QUrl baseURL, TokenProvider currentToken);
    VorixDiagnosticsAPI(QUrl baseURL, std::optional<QString> accessToken);

    const QUrl& baseURL() const { return m_baseURL; }

    // The five headers read from the answer, in this order.
    static const QList<QString>& authorityHeaders();

    // GET "/health". A status outside 200-299 throws VorixAPIError::unexpectedAuthResponse
    // "HTTP <status>"; transport failures pass through unchanged; no refresh, no retry.
    QCoro::Task<BackendDiagnostics> probeBackend(CancelToken cancel = {}) const;

private:
    QUrl m_baseURL;
    TokenProvider m_currentToken;
};

} // namespace Vorix
