/*
 * Answers the demo's authentication requests with tokens that carry the e-mail themselves:
 * tokenFor writes it in and userOf reads it back, so no table of sessions is kept. The only state
 * is Accounts, the passwords registered in this run, which the login and register handlers share
 * under its mutex. Sign-in, registration and refresh all build their successful reply through
 * grant, and its "user:" owner is the same one the current-user route reports.
 */
#include "DemoAuth.h"

#include "support/TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <mutex>

using namespace VorixTest;

namespace {

// Demo tokens name their user ("demo.<base64url e-mail>"), so a session survives a restart of the
// demo backend the way it survives a restart of the application. Only for a loopback demo: the
// token proves nothing.
QByteArray tokenFor(const QString& email)
{
    // The URL alphabet without padding keeps '+', '/' and '=' out of the token: the e-mail "a@b"
    // gives "demo.YUBi".
    return "demo."
        + email.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Reads the user from the token alone and does not look in Accounts, so a token given before a
// restart still works. The scheme and prefix must match exactly, letter case included.
std::optional<QString> userOf(const RecordedRequest& request)
{
    const auto authorization = request.header("Authorization");
    if (!authorization || !authorization->startsWith("Bearer demo."))
        return std::nullopt;
    const QByteArray encoded = authorization->mid(int(qstrlen("Bearer demo.")));
    // Without the abort option, characters outside the alphabet would be skipped and the rest
    // decoded; with it such a token gives no user. The empty check catches a bare "demo.".
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(decoded.decoded);
}

BackendReply json(const QJsonObject& object, int status = 200)
{
    return BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

BackendReply detail(const char* code, int status)
{
    return json(QJsonObject { { QStringLiteral("detail"), QString::fromLatin1(code) } }, status);
}

// Here "detail" is a list of objects, where detail() gives a plain string: a client has to read
// both shapes. The text is the same whatever was wrong with the body.
BackendReply validationError()
{
    QJsonObject item { { QStringLiteral("loc"), QJsonArray { QStringLiteral("body") } },
        { QStringLiteral("msg"), QStringLiteral("field required") },
        { QStringLiteral("type"), QStringLiteral("value_error.missing") } };
    return json(QJsonObject { { QStringLiteral("detail"), QJsonArray { item } } }, 422);
}

BackendReply grant(const QString& email, int status = 200)
{
    return json(
        QJsonObject { { QStringLiteral("access_token"), QString::fromLatin1(tokenFor(email)) },
            { QStringLiteral("owner"), QStringLiteral("user:") + email },
            { QStringLiteral("token_type"), QStringLiteral("bearer") } },
        status);
}

// The e-mail and password of a sign-in or registration body; nothing when either is missing.
std::optional<std::pair<QString, QString>> credentials(const RecordedRequest& request)
{
    // A body that is not a JSON object becomes an empty object here, so it ends as a missing
    // e-mail below.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (!email.contains(u'@') || password.isEmpty())
        return std::nullopt;
    // Lower case makes "Ann@x" and "ann@x" one account. The password is kept exactly as sent,
    // outer spaces included.
    return std::make_pair(email.toLower(), password);
}

// Hold the mutex for each use of passwords. The keys are lower-case e-mails, as credentials
// returns them.
struct Accounts
{
    std::mutex mutex;
    std::map<QString, QString> passwords; // accounts registered while this backend runs
};

} // namespace

// Takes the e-mail as given, while sign-in trims and lower-cases it first: pass it in that form to
// get the token sign-in would give.
QString demoTokenFor(const QString& email) { return QString::fromLatin1(tokenFor(email)); }

void addDemoAuthRoutes(TestBackend& backend)
{
    // The two handlers that capture it own it together, so it outlives this function.
    auto accounts = std::make_shared<Accounts>();

    // Anyone may sign in with any address and a non-empty password, except to an account
    // registered in this run, which needs its own password.
    backend.route("POST", "/api/auth/login", [accounts](const RecordedRequest& request) {
        const auto given = credentials(request);
        if (!given)
            return validationError();
        std::lock_guard lock(accounts->mutex);
        const auto known = accounts->passwords.find(given->first);
        // An unknown e-mail passes without being stored, so it can still be registered later.
        if (known != accounts->passwords.end() && known->second != given->second)
            return detail("invalid_credentials", 401);
        return grant(given->first);
    });
    backend.route("POST", "/api/auth/register", [accounts](const RecordedRequest& request) {
        const auto given = credentials(request);
        // The minimum of eight holds for registration only; login asks just for a non-empty
        // password.
        if (!given || given->second.size() < 8)
            return validationError();
        std::lock_guard lock(accounts->mutex);
        // emplace inserts only when the key is new, so the check and the insertion are one step
        // and a second registration cannot overwrite the first password.
        if (!accounts->passwords.emplace(given->first, given->second).second)
            return detail("email_already_registered", 409);
        // Takes grant's body and adds the members that only registration returns. The json call
        // builds a new reply, so the status is given again.
        BackendReply reply = grant(given->first, 201);
        QJsonObject object = QJsonDocument::fromJson(reply.body).object();
        object.insert(QStringLiteral("user_id"), QStringLiteral("user:") + given->first);
        object.insert(QStringLiteral("email_verification_sent"), false);
        return json(object, 201);
    });
    // The token depends only on the e-mail, so a refresh returns the same token.
    backend.route("POST", "/api/auth/refresh", [](const RecordedRequest& request) {
        const auto user = userOf(request);
        return user ? grant(*user) : detail("invalid_token", 401);
    });
    backend.route("GET", "/api/auth/me", [](const RecordedRequest& request) {
        const auto user = userOf(request);
        if (!user)
            return detail("invalid_token", 401);
        return json(QJsonObject { { QStringLiteral("owner"), QStringLiteral("user:") + *user },
            { QStringLiteral("email"), *user }, { QStringLiteral("is_staff"), false },
            { QStringLiteral("roles"), QJsonArray { QStringLiteral("user") } },
            { QStringLiteral("authenticated"), true } });
    });
    // The empty list restricts nothing here: the route below takes any e-mail with an '@'.
    backend.route("GET", "/api/auth/dev/config", [](const RecordedRequest&) {
        return json(QJsonObject { { QStringLiteral("enabled"), true },
            { QStringLiteral("allowed_emails"), QJsonArray {} } });
    });
    // Needs no password and does not consult Accounts.
    backend.route("POST", "/api/auth/dev/login-email", [](const RecordedRequest& request) {
        const QString email = QJsonDocument::fromJson(request.body)
                                  .object()
                                  .value(QStringLiteral("email"))
                                  .toString()
                                  .trimmed()
                                  .toLower();
        return email.contains(u'@') ? grant(email) : validationError();
    });
    backend.route("GET", "/api/client-compat", [](const RecordedRequest&) {
        return json(QJsonObject { { QStringLiteral("min_version"), QStringLiteral("0.1.0") },
            { QStringLiteral("recommended_version"), QStringLiteral("1.0.0") },
            { QStringLiteral("blocked"), false } });
    });
}
