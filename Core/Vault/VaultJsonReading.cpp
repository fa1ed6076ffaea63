/*
 * Looks up single members of a JSON object and returns them only in the type asked for, so callers
 * can tell an absent or mistyped member from a real value such as false, 0 or an empty text.
 */
#include "VaultJsonReading.h"

#include "Support/JsonHelpers.h"
#include "Support/Rfc3339.h"

#include <QJsonArray>

namespace VaultJsonReading {

std::optional<QString> text(const QJsonObject& object, const char* key)
{
    // A missing key yields an undefined value, which fails the type check just as null does.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> integer(const QJsonObject& object, const char* key)
{
    return Vorix::Json::toInt64(object.value(QLatin1String(key)));
}

std::optional<QDateTime> instant(const QJsonObject& object, const char* key)
{
    const std::optional<QString> raw = text(object, key);
    if (!raw)
        return std::nullopt;
    return Vorix::Rfc3339::parse(*raw);
}

std::optional<QList<QJsonObject>> objectList(const QJsonObject& object, const char* key)
{
    return Vorix::Json::objects(object.value(QLatin1String(key)));
}

} // namespace VaultJsonReading
