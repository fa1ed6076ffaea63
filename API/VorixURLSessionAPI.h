#pragma once

#include "HttpResponse.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace Vorix {

// One query item; an item without a value is written as its name alone.
struct QueryItem
{
    QString name;
    std::optional<QString> value;

    bool operator==(const QueryItem&) const = default;
};
using QueryItems = QList<QueryItem>;

// Yields an access token (none or empty: no token). Runs on the GUI thread and never throws.
using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

// The hand-written backend client: bearer-authenticated JSON requests to literal paths, with one
// refresh-and-retry after a 401. A plain value: copies share the two token closures and nothing
// else, so copies may run at the same time. Every operation works on its own copy of the client,
// so the value it was called on may go away while the call runs.
//
// Paths are literal and already encoded: an identifier taken from data goes in through
// PathSegment::encode, which also refuses "." and "..".
class VorixURLSessionAPI
{
public:
    VorixURLSessionAPI(QUrl baseURL, TokenProvider currentToken, TokenProvider refreshToken);
    // A client with a fixed token (or none) that never refreshes, so a 401 is never retried.
    explicit VorixURLSessionAPI(QUrl baseURL, std::optional<QString> token = std::nullopt);

    const QUrl& baseURL() const { return m_baseURL; }
    const TokenProvider& currentToken() const { return m_currentToken; }
    const TokenProvider& refreshToken() const { return m_refreshToken; }

    // The base URL with `path` appended (exactly one "/" between them) and, when `queryItems` is
    // not empty, a query made of them. Throws VorixAPIError::invalidServerURL (with the base URL's
    // text) when no usable URL results, or when `path` holds "?" or "#".
    QUrl makeURL(const QString& path, const QueryItems& queryItems = {}) const;

    // Splits a literal path such as "/api/heartbeat/tasks?pulses=20" into the path and its query
    // items (percent escapes decoded; "+" stays "+").
    static std::pair<QString, QueryItems> splitPathAndQuery(const QString& path);

    // Sets "Content-Type: application/json" and, when the current token is not empty,
    // "Authorization: Bearer <token>".
    QCoro::Task<QNetworkRequest> prepareRequest(QNetworkRequest request) const;

    // Sends a prepared request and reads the whole answer. A 401 asks the refresh closure once;
    // with a new token the request is sent once more and that answer is returned, whatever it is.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body = {},
        bool hasBody = false, CancelToken cancel = {}) const;

    // Throws VorixAPIError::unexpectedAuthResponse "HTTP <status> <body>" for a status outside
    // 200-299 (the body is left out when it is not valid UTF-8).
    static void validateResponse(const HttpResponse& response);

    // The JSON verbs. A path may carry its own query; `queryItems` follow its items. The result is
    // the answer's top-level object, or an empty object for anything else (empty body included).
    QCoro::Task<QJsonObject> getJSON(
        QString path, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    // An answer that is an array of objects, or an object whose first present member of "items",
    // "presets", "models", "entries" is one; otherwise an empty list.
    QCoro::Task<QList<QJsonObject>> getJSONArray(
        QString path, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> postJSON(
        QString path, QJsonObject body, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> putJSON(
        QString path, QJsonObject body, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> patchJSON(
        QString path, QJsonObject body, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> deleteJSON(
        QString path, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> sendJSON(QByteArray method, QString path, QJsonObject body,
        QueryItems queryItems = {}, CancelToken cancel = {}) const;

private:
    QUrl m_baseURL;
    TokenProvider m_currentToken;
    TokenProvider m_refreshToken;
};

} // namespace Vorix
