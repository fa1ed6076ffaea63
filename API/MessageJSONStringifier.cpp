/*
 * Turns a JSON value into display text by its kind, with numbers going through numberText so that
 * whole ones show no fraction or exponent where they fit in 64 bits.
 */
#include "MessageJSONStringifier.h"

#include "Support/JsonHelpers.h"

#include <QLocale>

#include <cmath>

namespace MessageJSONStringifier {

namespace {

QString numberText(const QJsonValue& value)
{
    // Tried first because a double holds whole numbers exactly only up to 2^53; larger ones would
    // lose digits.
    if (const std::optional<qint64> integer = Vorix::Json::toInt64(value))
        return QString::number(*integer);
    const double number = value.toDouble();
    // A value built in code (not read from text) may be an integral double: written without ".0".
    constexpr double kInt64Limit = 9223372036854775808.0;
    // The bounds are 2^63, beyond which the cast is undefined. 3.0 gives "3", while 1e300 goes on
    // to the last line.
    if (std::isfinite(number) && std::trunc(number) == number && number > -kInt64Limit
        && number < kInt64Limit)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString stringify(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(Vorix::Json::serialize(value));
    }
    return QString();
}

} // namespace MessageJSONStringifier
