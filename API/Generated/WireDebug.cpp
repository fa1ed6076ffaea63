/*
 * Makes JSON text for logs and test output in which secret values are replaced. debugText first
 * runs redactSecrets, which walks objects and arrays and asks isSecretKey about every object key,
 * and then serializes the result.
 */
#include "WireDebug.h"

#include "Support/JsonHelpers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <ostream>

namespace VorixAPI::Wire {

bool isSecretKey(QStringView key)
{
    const QString lower = key.toString().toLower();
    static const char* const exact[]
        = { "password", "token", "api_key", "apikey", "ticket", "secret", "authorization" };
    for (const char* name : exact) {
        if (lower == QLatin1StringView(name))
            return true;
    }
    // Matched at the end only: "access_token" counts as a secret, "max_tokens" does not.
    return lower.endsWith(QLatin1StringView("_password"))
        || lower.endsWith(QLatin1StringView("_token"))
        || lower.endsWith(QLatin1StringView("_secret"))
        || lower.endsWith(QLatin1StringView("_api_key"));
}

QJsonValue redactSecrets(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The key is tested before the kind of value, so an object or array under a secret key
            // is replaced whole and not searched.
            if (isSecretKey(it.key()))
                it.value() = QStringLiteral("<redacted>");
            else if (it.value().isObject() || it.value().isArray())
                it.value() = redactSecrets(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        // A copy is changed, so the caller's value keeps its secrets.
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = redactSecrets(array.at(i));
        return array;
    }
    return value;
}

QString debugText(const QJsonValue& encoded)
{
    return QString::fromUtf8(Vorix::Json::serialize(redactSecrets(encoded)));
}

// The stream pointer must not be null.
void printTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

} // namespace VorixAPI::Wire
