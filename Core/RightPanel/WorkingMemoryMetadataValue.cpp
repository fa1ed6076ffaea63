/*
 * Implements a tagged JSON-like value: `kind` says which single payload counts, and the factories
 * set the two together. Conversion from and to JSON, equality and hashing all switch on the kind
 * and recurse into lists and objects. The scalar readings convert between kinds where a sensible
 * text, integer or truth value exists and otherwise give none. Equality and hash look at the same
 * data and must be changed together, or equal values could land in different hash buckets.
 */
#include "WorkingMemoryMetadataValue.h"

#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Support/JsonHelpers.h"

#include "API/RecordHashing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {

// This is 2^63, which a double holds exactly. The largest qint64, 2^63 - 1, has no exact double
// and would round up to this value, so the upper bound in intValue() has to be exclusive.
constexpr double kMetadataInt64Limit = 9223372036854775808.0;

QString doubleText(double value)
{
    // The shortest text that reads back as the same double: 0.1 gives "0.1". A whole number such
    // as 3.0 comes out as "3" and gets ".0" appended, which tells it from the integer 3. Exponent
    // forms such as "1e+300" stay as they are, and so do infinity and NaN.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.'))
        && !text.contains(QLatin1Char('e')))
        text.append(QStringLiteral(".0"));
    return text;
}

} // namespace

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::string(QString value)
{
    // Starts from the null value, as the other factories do, so the payloads that do not belong to
    // the kind keep their defaults.
    WorkingMemoryMetadataValue result;
    result.kind = Kind::string;
    result.stringPayload = std::move(value);
    return result;
}

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::integer(qint64 value)
{
    WorkingMemoryMetadataValue result;
    result.kind = Kind::int_;
    result.intPayload = value;
    return result;
}

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::floatingPoint(double value)
{
    WorkingMemoryMetadataValue result;
    result.kind = Kind::double_;
    result.doublePayload = value;
    return result;
}

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::boolean(bool value)
{
    WorkingMemoryMetadataValue result;
    result.kind = Kind::bool_;
    result.boolPayload = value;
    return result;
}

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::array(
    QList<WorkingMemoryMetadataValue> values)
{
    WorkingMemoryMetadataValue result;
    result.kind = Kind::array;
    result.arrayPayload = std::move(values);
    return result;
}

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::object(
    QMap<QString, WorkingMemoryMetadataValue> values)
{
    WorkingMemoryMetadataValue result;
    result.kind = Kind::object;
    result.objectPayload = std::move(values);
    return result;
}

WorkingMemoryMetadataValue WorkingMemoryMetadataValue::fromJSONValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double:
        // The integer reading has to come first: as a double, 9007199254740993 would round to
        // 9007199254740992. What does not read as an integer, such as 2.5, is kept as a double.
        if (const std::optional<qint64> exact = Vorix::Json::toInt64(value))
            return integer(*exact);
        return floatingPoint(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray source = value.toArray();
        QList<WorkingMemoryMetadataValue> values;
        values.reserve(source.size());
        for (const QJsonValue& element : source)
            values.append(fromJSONValue(element));
        return array(std::move(values));
    }
    case QJsonValue::Object: {
        const QJsonObject source = value.toObject();
        QMap<QString, WorkingMemoryMetadataValue> values;
        // The map sorts by key, so two objects with the same members iterate alike whatever order
        // they were filled in; qHash relies on this.
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            values.insert(it.key(), fromJSONValue(it.value()));
        return object(std::move(values));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return null();
}

QJsonValue WorkingMemoryMetadataValue::toJSONValue() const
{
    switch (kind) {
    case Kind::string:
        return stringPayload;
    case Kind::int_:
        return intPayload;
    case Kind::double_:
        return doublePayload;
    case Kind::bool_:
        return boolPayload;
    case Kind::array: {
        QJsonArray values;
        for (const WorkingMemoryMetadataValue& element : arrayPayload)
            values.append(element.toJSONValue());
        return values;
    }
    case Kind::object: {
        QJsonObject values;
        for (auto it = objectPayload.cbegin(); it != objectPayload.cend(); ++it)
            values.insert(it.key(), it.value().toJSONValue());
        return values;
    }
    case Kind::null:
        break;
    }
    // An explicit null, not an undefined value: inserting undefined into a QJsonObject removes the
    // key, so a null member would be lost on the way back to JSON.
    return QJsonValue::Null;
}

std::optional<QString> WorkingMemoryMetadataValue::stringValue() const
{
    switch (kind) {
    case Kind::string:
        return stringPayload;
    case Kind::int_:
        return QString::number(intPayload);
    case Kind::double_:
        return doubleText(doublePayload);
    case Kind::bool_:
        return boolPayload ? QStringLiteral("true") : QStringLiteral("false");
    // Lists, objects and null have no text, so callers treat them like an absent value.
    default:
        return std::nullopt;
    }
}

std::optional<qint64> WorkingMemoryMetadataValue::intValue() const
{
    switch (kind) {
    case Kind::string:
        return RightPanelJsonReading::decimalInteger(stringPayload);
    case Kind::int_:
        return intPayload;
    case Kind::double_: {
        // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. The range test must
        // precede the cast, because casting NaN, infinity or an out-of-range double to an integer
        // is undefined. -2^63 itself still fits and passes.
        const double truncated = std::trunc(doublePayload);
        if (!std::isfinite(truncated) || truncated < -kMetadataInt64Limit
            || truncated >= kMetadataInt64Limit)
            return std::nullopt;
        return static_cast<qint64>(truncated);
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> WorkingMemoryMetadataValue::boolValue() const
{
    switch (kind) {
    case Kind::string: {
        const QString lowered = stringPayload.toLower();
        // A text always gives an answer: anything but these three, "no" and an empty text
        // included, is false rather than none. Case is ignored, surrounding spaces are not.
        return lowered == QLatin1String("true") || lowered == QLatin1String("1")
            || lowered == QLatin1String("yes");
    }
    case Kind::int_:
        return intPayload != 0;
    case Kind::bool_:
        return boolPayload;
    // Doubles have no truth value here, unlike integers, where any non-zero value is true.
    default:
        return std::nullopt;
    }
}

std::optional<QList<WorkingMemoryMetadataValue>> WorkingMemoryMetadataValue::arrayValue() const
{
    // An empty list comes back as an empty list, so callers can tell it from a value that is not a
    // list; objectValue() does the same for objects.
    if (kind != Kind::array)
        return std::nullopt;
    return arrayPayload;
}

std::optional<QMap<QString, WorkingMemoryMetadataValue>>
WorkingMemoryMetadataValue::objectValue() const
{
    if (kind != Kind::object)
        return std::nullopt;
    return objectPayload;
}

bool WorkingMemoryMetadataValue::operator==(const WorkingMemoryMetadataValue& other) const
{
    // Values of different kinds are never equal, so integer 3 differs from double 3.0. A NaN
    // payload is unequal even to itself, and so is a list or object that contains one.
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::string:
        return stringPayload == other.stringPayload;
    case Kind::int_:
        return intPayload == other.intPayload;
    case Kind::double_:
        return doublePayload == other.doublePayload;
    case Kind::bool_:
        return boolPayload == other.boolPayload;
    case Kind::array:
        return arrayPayload == other.arrayPayload;
    case Kind::object:
        return objectPayload == other.objectPayload;
    case Kind::null:
        return true;
    }
    return false;
}

size_t qHash(const WorkingMemoryMetadataValue& value, size_t seed)
{
    using namespace RecordHashing;
    // Mixing in the kind first separates values whose payloads look alike, such as integer 1 and
    // true; for null it is the only input.
    seed = combine(seed, size_t(value.kind));
    switch (value.kind) {
    case WorkingMemoryMetadataValue::Kind::string:
        return feed(seed, value.stringPayload);
    case WorkingMemoryMetadataValue::Kind::int_:
        return feed(seed, value.intPayload);
    case WorkingMemoryMetadataValue::Kind::double_:
        // Qt's hash gives 0.0 and -0.0 the same result, which is needed because they compare
        // equal.
        return combine(seed, qHash(value.doublePayload));
    case WorkingMemoryMetadataValue::Kind::bool_:
        return feed(seed, value.boolPayload);
    case WorkingMemoryMetadataValue::Kind::array:
        // The size marks where a nested list ends, so that [[1], [2]] and [[1, 2]] feed different
        // sequences into the hash.
        seed = combine(seed, size_t(value.arrayPayload.size()));
        for (const WorkingMemoryMetadataValue& element : value.arrayPayload)
            seed = qHash(element, seed);
        return seed;
    case WorkingMemoryMetadataValue::Kind::object:
        seed = combine(seed, size_t(value.objectPayload.size()));
        // Each key goes into the seed before its value, binding the two together. Key order makes
        // equal objects hash alike.
        for (auto it = value.objectPayload.cbegin(); it != value.objectPayload.cend(); ++it)
            seed = qHash(it.value(), feed(seed, it.key()));
        return seed;
    case WorkingMemoryMetadataValue::Kind::null:
        break;
    }
    return seed;
}
