/*
 * Sends the authentication requests to the backend and turns their JSON answers into typed values.
 * Every endpoint method picks a path, a verb and the expected status and hands them to call(),
 * which adds the headers, sends the request, checks the status and parses the body. The small
 * readers at the top then pick fields out of the returned object: a grant must have both of its
 * fields, while the other answers fall back to defaults. The base URL, token and cancel token are
 * fixed at construction, so a new token needs a new instance.
 */
#include "URLSessionAuthAPI.h"

#include "API/VorixAPIError.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Support/JsonHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The keys are tried in order and the first that holds a JSON string wins. A null or a number is
// passed over like a missing key: {"min_version": null, "minVersion": "2"} gives "2" when both
// spellings are asked for.
std::optional<QString> textOf(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

// Only a JSON boolean counts. A 1 or a "true" is passed over, and the caller's value_or then
// decides.
std::optional<bool> flagOf(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isBool())
            return value.toBool();
    }
    return std::nullopt;
}

// A list counts only when all its items are strings: ["a", 5] is passed over whole, not shortened
// to ["a"], and the next key is tried. An empty array is a valid answer and gives an empty list,
// not nullopt.
std::optional<QStringList> textsOf(
    const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isArray())
            continue;
        QStringList texts;
        bool allTexts = true;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString()) {
                allTexts = false;
                break;
            }
            texts.append(item.toString());
        }
        if (allTexts)
            return texts;
    }
    return std::nullopt;
}

// A token answer: "access_token" and "owner" are required.
AuthAPIClient::Grant grantOf(const QJsonObject& object)
{
    const auto token = textOf(object, { "access_token" });
    const auto owner = textOf(object, { "owner" });
    if (!token || !owner)
        throw Vorix::VorixError(QStringLiteral("token answer lacks access_token or owner"));
    return { *token, *owner };
}

} // namespace

// Members are initialized in the order the header declares them, so m_client gets its token before
// the move into m_token empties the parameter. Declaring m_token first would hand the client a
// moved-from token.
URLSessionAuthAPI::URLSessionAuthAPI(
    const QUrl& baseURL, std::optional<QString> token, Vorix::CancelToken cancel)
    : m_client(baseURL, token)
    , m_token(std::move(token))
    , m_cancel(std::move(cancel))
{
}

// Gives null instead of throwing when the base URL is refused, so the result must be tested before
// use.
std::unique_ptr<AuthAPIClient> URLSessionAuthAPI::make(
    const QString& baseURL, const std::optional<QString>& token, const Vorix::CancelToken& cancel)
{
    const QString normalized = VorixBaseURL::normalize(baseURL);
    if (normalized.isEmpty())
        return nullptr;
    return std::make_unique<URLSessionAuthAPI>(QUrl(normalized), token, cancel);
}

// The arguments are taken by value so that they live in the coroutine's frame: verb and path are
// still read after the suspension, for the error text. The object itself must outlive the task,
// because the request runs on m_client.
QCoro::Task<QJsonObject> URLSessionAuthAPI::call(QByteArray verb, QString path,
    std::optional<QJsonObject> body, int successStatus, bool documents422) const
{
    QNetworkRequest request(m_client.makeURL(path));
    request.setRawHeader("Accept", "application/json");
    QByteArray bytes;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
            QByteArrayLiteral("application/json; charset=utf-8"));
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    } else if (verb == "POST") {
        // A POST without a body still says so; some servers otherwise wait for a body that never
        // comes. No Content-Type is sent.
        request.setRawHeader("Content-Length", "0");
    }
    // Without a token, or with an empty one, the header is left out entirely rather than sent as a
    // bare "Bearer ".
    if (m_token && !m_token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    const Vorix::HttpResponse response
        = co_await m_client.send(request, verb, bytes, body.has_value(), m_cancel);
    // An answer without a status becomes 0, which matches no expected status and so ends below as
    // "HTTP 0".
    const int status = response.statusCode.value_or(0);
    // Tested before the general mismatch, which would otherwise report "HTTP 422". Calls that pass
    // false for documents422 do get that text.
    if (status == 422 && documents422)
        throw Vorix::VorixAPIError::unexpectedAuthResponse(QStringLiteral("validation_error"));
    // AuthController searches the lowercased error text for markers such as "http 401" to tell a
    // rejected session from a failing backend, so a change of this wording changes who gets signed
    // out.
    if (status != successStatus)
        throw Vorix::VorixAPIError::unexpectedAuthResponse(QStringLiteral("HTTP %1").arg(status));
    QString error;
    const auto value = Vorix::Json::parse(response.body, &error);
    if (!value || !value->isObject())
        throw Vorix::VorixError(QStringLiteral("%1 %2: the answer is not a JSON object")
                                    .arg(QString::fromLatin1(verb), path));
    co_return value->toObject();
}

namespace {

QJsonObject credentials(const QString& email, const QString& password)
{
    QJsonObject object;
    object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("password"), password);
    return object;
}

} // namespace

// Arguments are built before each co_await: g++ 12 cannot keep array temporaries (string
// literals, initializer lists) alive across a suspension inside one expression.

QCoro::Task<AuthAPIClient::Grant> URLSessionAuthAPI::login(QString email, QString password)
{
    const QString path = QStringLiteral("/api/auth/login");
    const QJsonObject object
        = co_await call(QByteArray("POST"), path, credentials(email, password), 200, true);
    co_return grantOf(object);
}

// Success is 201 here, not 200 as for login: an answer of 200 would throw "HTTP 200".
QCoro::Task<AuthAPIClient::Grant> URLSessionAuthAPI::registerAccount(
    QString email, QString password)
{
    const QString path = QStringLiteral("/api/auth/register");
    const QJsonObject object
        = co_await call(QByteArray("POST"), path, credentials(email, password), 201, true);
    co_return grantOf(object);
}

// The token given at construction is the only credential sent; the POST has no body.
QCoro::Task<AuthAPIClient::Grant> URLSessionAuthAPI::refresh()
{
    const QString path = QStringLiteral("/api/auth/refresh");
    const QJsonObject object = co_await call(QByteArray("POST"), path, std::nullopt, 200, false);
    co_return grantOf(object);
}

QCoro::Task<AuthAPIClient::Me> URLSessionAuthAPI::me()
{
    const QString path = QStringLiteral("/api/auth/me");
    const QJsonObject object = co_await call(QByteArray("GET"), path, std::nullopt, 200, false);
    Me me;
    me.owner = textOf(object, { "owner" });
    me.email = textOf(object, { "email" });
    me.isStaff = flagOf(object, { "is_staff", "isStaff" }).value_or(false);
    me.roles = textsOf(object, { "roles" }).value_or(QStringList());
    // An answer without the flag counts as signed in. An explicit false makes AuthController's
    // check of a restored session try a refresh.
    me.authenticated = flagOf(object, { "authenticated" }).value_or(true);
    co_return me;
}

QCoro::Task<AuthAPIClient::ClientCompat> URLSessionAuthAPI::clientCompat()
{
    const QString path = QStringLiteral("/api/client-compat");
    const QJsonObject object = co_await call(QByteArray("GET"), path, std::nullopt, 200, false);
    ClientCompat compat;
    compat.minVersion = textOf(object, { "min_version", "minVersion" });
    compat.recommendedVersion = textOf(object, { "recommended_version", "recommendedVersion" });
    compat.banner = textOf(object, { "banner" });
    // A missing flag must not lock anyone out, so it reads as not blocked.
    compat.blocked = flagOf(object, { "blocked" }).value_or(false);
    co_return compat;
}

QCoro::Task<AuthAPIClient::DevConfig> URLSessionAuthAPI::devConfig()
{
    const QString path = QStringLiteral("/api/auth/dev/config");
    const QJsonObject object = co_await call(QByteArray("GET"), path, std::nullopt, 200, false);
    DevConfig config;
    // A missing flag reads as disabled, and AuthController::devLogin then stops before it calls
    // devLoginEmail.
    config.enabled = flagOf(object, { "enabled" }).value_or(false);
    config.allowedEmails
        = textsOf(object, { "allowed_emails", "allowedEmails" }).value_or(QStringList());
    co_return config;
}

QCoro::Task<AuthAPIClient::Grant> URLSessionAuthAPI::devLoginEmail(QString email)
{
    const QString path = QStringLiteral("/api/auth/dev/login-email");
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    const QJsonObject object = co_await call(QByteArray("POST"), path, body, 200, true);
    co_return grantOf(object);
}
