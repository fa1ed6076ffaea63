/*
 * Reads single JSON members without converting between kinds: each reader checks the kind first
 * and gives nothing on a mismatch, so a missing key, which yields an undefined value, ends the
 * same way.
 */
#include "RawJsonReading.h"

#include "Support/JsonHelpers.h"
#include "Support/Rfc3339.h"

#include <cmath>

namespace RawJsonReading {

QDateTime now(const Clock& clock) { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    if (const std::optional<qint64> exact = Vorix::Json::toInt64(value))
        return exact;
    // Values built in code rather than parsed may hold an integral double.
    const double number = value.toDouble();
    // This is 2^63, which a double holds exactly. It is one past the largest qint64, hence the
    // strict upper bound, while -2^63 fits and is allowed; casting a number outside that range
    // would be undefined.
    constexpr double kInt64Limit = 9223372036854775808.0;
    if (std::isfinite(number) && std::trunc(number) == number && number >= -kInt64Limit
        && number < kInt64Limit)
        return static_cast<qint64>(number);
    return std::nullopt;
}

std::optional<QDateTime> timestamp(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return parseTimestamp(value.toString());
}

std::optional<QDateTime> parseTimestamp(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return Vorix::Rfc3339::parse(text);
}

} // namespace RawJsonReading
