#include "RightPanelJsonReading.h"

#include "API/RawJsonReading.h"
#include "Support/JsonHelpers.h"
#include "Support/Rfc3339.h"

#include <cmath>

namespace RightPanelJsonReading {

namespace {

std::optional<qint64> integralNumber(const QJsonValue& value)
{
    if (const std::optional<qint64> exact = Vorix::Json::toInt64(value))
        return exact;
    const double number = value.toDouble();
    constexpr double kInt64Limit = 9223372036854775808.0;
    if (std::isfinite(number) && std::trunc(number) == number && number >= -kInt64Limit
        && number < kInt64Limit)
        return static_cast<qint64>(number);
    return std::nullopt;
}

bool isTrimmable(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    return RawJsonReading::text(object, key);
}

std::optional<QString> nonEmptyText(const QJsonObject& object, const QString& key)
{
    std::optional<QString> value = text(object, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<bool> flag(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == 1.0)
            return true;
        if (number == 0.0)
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return std::nullopt;
    return integralNumber(value);
}

std::optional<QDateTime> dateTime(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> value = text(object, key);
    if (!value)
        return std::nullopt;
    return Vorix::Rfc3339::parse(*value);
}

QString trimmed(QStringView text)
{
    while (!text.isEmpty() && isTrimmable(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmable(text.back()))
        text.chop(1);
    return text.toString();
}

} // namespace RightPanelJsonReading
