/*
 * Turns JSON values into C++ values and back, one overload per kind of value. The scalar readers
 * check the JSON kind before converting and hand a mismatch to fail, which picks the error. The
 * writers for doubles and timestamps throw EncodingError for a value that has no JSON form. The
 * templates in the header call these overloads for lists, maps and members, and put the key or
 * index on an error as it passes. parseBody and writeBody stand at the two ends, between bytes and
 * JSON values.
 */
#include "WireCoding.h"

#include "VorixDateTranscoder.h"
#include "Support/JsonHelpers.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace VorixAPI::Wire {

namespace {

// How a found value is named in a type-mismatch text.
QString found(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Undefined is what Qt gives for an entry that is not there, so it shares the text after the
    // switch.
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Picks the error by what was found: null counts as a missing value, all else as a mismatch.
// Reading 5 as a bool reports "Bool" expected and "a number" found.
[[noreturn]] void fail(const QJsonValue& json, const QString& expected)
{
    if (json.isNull())
        throw DecodingError::valueNotFound(expected);
    throw DecodingError::typeMismatch(expected, found(json));
}

} // namespace

QJsonObject openObject(const QJsonValue& json)
{
    // The check has to come first: toObject gives an empty object for any other kind, so a wrong
    // value would pass as an object without members. The same holds for the other Qt conversions
    // below.
    if (!json.isObject())
        fail(json, QStringLiteral("an object"));
    return json.toObject();
}

QJsonArray openArray(const QJsonValue& json)
{
    if (!json.isArray())
        fail(json, QStringLiteral("an array"));
    return json.toArray();
}

void readValue(const QJsonValue& json, QString& out)
{
    if (!json.isString())
        fail(json, QStringLiteral("String"));
    out = json.toString();
}

void readValue(const QJsonValue& json, qint64& out)
{
    if (!json.isDouble())
        fail(json, QStringLiteral("Int64"));
    // Qt keeps an integral number as an integer; a fraction or a value beyond 64 bits gives the
    // default, so two different defaults tell "not integral" from a real value.
    const qint64 first = json.toInteger(0);
    // 7 gives 7 both times and passes, and a real 0 gives 0 twice. 1.5 gives 0 and then 1, so it
    // is refused.
    const qint64 second = json.toInteger(1);
    if (first != second) {
        throw DecodingError::dataCorrupted(
            QStringLiteral("Parsed JSON number <%1> does not fit in Int64.")
                .arg(json.toDouble(), 0, 'g', 17));
    }
    // Assigned after both checks, so a failed read leaves the caller's value as it was.
    out = first;
}

void readValue(const QJsonValue& json, double& out)
{
    // JSON has one number kind, so a whole number such as 3 is accepted here and becomes 3.0.
    if (!json.isDouble())
        fail(json, QStringLiteral("Double"));
    out = json.toDouble();
}

void readValue(const QJsonValue& json, bool& out)
{
    if (!json.isBool())
        fail(json, QStringLiteral("Bool"));
    out = json.toBool();
}

void readValue(const QJsonValue& json, QDateTime& out)
{
    // Two failures are kept apart: a value that is no string is a type mismatch, while a string
    // that is no date fails in decode as corrupted data.
    if (!json.isString())
        fail(json, QStringLiteral("String"));
    out = VorixDateTranscoder::decode(json.toString());
}

void readValue(const QJsonValue& json, QJsonObject& out) { out = openObject(json); }

void readValue(const QJsonValue& json, QJsonValue& out)
{
    // Null passes through as a value here; only Undefined, the sign of no value at all, is
    // refused.
    if (json.isUndefined())
        throw DecodingError::valueNotFound(QStringLiteral("a JSON"));
    out = json;
}

void readValue(const QJsonValue& json, std::optional<QString>& out)
{
    // With readRequired this makes a member whose key must be there but may hold null. Undefined
    // is not null, so it goes on to the string reader and fails.
    if (json.isNull()) {
        out.reset();
        return;
    }
    QString text;
    readValue(json, text);
    out = std::move(text);
}

QJsonValue writeValue(const QString& value) { return value; }

QJsonValue writeValue(qint64 value) { return value; }

QJsonValue writeValue(double value)
{
    // JSON has no notation for NaN or the infinities, so they must stop here, before they get into
    // a document.
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("the number %1 is not finite").arg(value));
    return value;
}

QJsonValue writeValue(bool value) { return value; }

QJsonValue writeValue(const QDateTime& value)
{
    // Thrown as EncodingError so that the enclosing writeRequired can catch it and add the
    // member's key.
    if (!value.isValid())
        throw EncodingError(QStringLiteral("the timestamp is not valid"));
    return VorixDateTranscoder::encode(value);
}

QJsonValue writeValue(const QJsonObject& value) { return value; }

QJsonValue writeValue(const QJsonValue& value)
{
    // An any-JSON member that was never set holds null, not "nothing".
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QJsonValue writeValue(const std::optional<QString>& value)
{
    // The key stays in the object with null as its value. writeOptional differs: it leaves the key
    // out.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Keys are compared exactly, case included. With "id" and "name" declared, an object holding "id",
// "name" and "x" gives just "x".
QJsonObject collectExtras(
    const QJsonObject& object, std::initializer_list<QLatin1StringView> declared)
{
    QJsonObject extras;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        bool isDeclared = false;
        for (const QLatin1StringView name : declared) {
            if (key == name) {
                isDeclared = true;
                break;
            }
        }
        if (!isDeclared)
            extras.insert(key, it.value());
    }
    return extras;
}

// Filters again although collectExtras did so on reading, because extras can also be filled in
// code. Without the test, insert would replace a declared member already written: an extra "id"
// would overwrite the real one.
void writeExtras(QJsonObject& object, const QJsonObject& extras,
    std::initializer_list<QLatin1StringView> declared)
{
    for (auto it = extras.constBegin(); it != extras.constEnd(); ++it) {
        const QString key = it.key();
        bool isDeclared = false;
        for (const QLatin1StringView name : declared) {
            if (key == name) {
                isDeclared = true;
                break;
            }
        }
        if (!isDeclared)
            object.insert(key, it.value());
    }
}

void failUnknownCase(const char* typeName, const QString& raw)
{
    // Both texts go into one arg call, which fills the places in a single pass, so a "%1" inside
    // the raw value is not taken for a place to fill.
    throw DecodingError::dataCorrupted(
        QStringLiteral("Cannot initialize %1 from invalid String value %2")
            .arg(QLatin1StringView(typeName), raw));
}

// Takes over the errors of the tried alternatives and carries them inside the one it throws, so
// the reason each of them failed is not lost.
void failNoAlternative(QList<DecodingError> attempts)
{
    throw DecodingError(DecodingError::Kind::valueNotFound,
        QStringLiteral("The anyOf structure did not decode into any child schema."), {},
        std::move(attempts));
}

void failEmptyAlternatives(const char* typeName)
{
    throw EncodingError(
        QStringLiteral("%1 has no alternative set").arg(QLatin1StringView(typeName)));
}

QJsonValue parseBody(const QByteArray& body)
{
    QString error;
    const auto value = Vorix::Json::parse(body, &error);
    if (!value) {
        throw DecodingError::dataCorrupted(
            QStringLiteral("The given data was not valid JSON: ") + error);
    }
    return *value;
}

// QJsonDocument takes only an object or an array at the top, so a bare scalar such as true goes
// through the other serializer.
QByteArray writeBody(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return Vorix::Json::serialize(value);
}

// The explicit <Type> in each body is needed: without it the call would prefer this same
// non-template overload and recurse without end.
#define VORIX_WIRE_MEMBER_CODERS(Type)                                                             \
    void readRequired(const QJsonObject& object, QLatin1StringView key, Type& out)                 \
    {                                                                                              \
        readRequired<Type>(object, key, out);                                                      \
    }                                                                                              \
    void readOptional(const QJsonObject& object, QLatin1StringView key, std::optional<Type>& out)  \
    {                                                                                              \
        readOptional<Type>(object, key, out);                                                      \
    }                                                                                              \
    void writeRequired(QJsonObject& object, QLatin1StringView key, const Type& value)              \
    {                                                                                              \
        writeRequired<Type>(object, key, value);                                                   \
    }                                                                                              \
    void writeOptional(                                                                            \
        QJsonObject& object, QLatin1StringView key, const std::optional<Type>& value)              \
    {                                                                                              \
        writeOptional<Type>(object, key, value);                                                   \
    }
// Keep this list equal to the one in the header: a type declared there but not here fails at link
// time. A type with a comma in its name, such as a QMap, would be split into two macro arguments.
VORIX_WIRE_MEMBER_CODERS(QString)
VORIX_WIRE_MEMBER_CODERS(qint64)
VORIX_WIRE_MEMBER_CODERS(double)
VORIX_WIRE_MEMBER_CODERS(bool)
VORIX_WIRE_MEMBER_CODERS(QDateTime)
VORIX_WIRE_MEMBER_CODERS(QJsonValue)
VORIX_WIRE_MEMBER_CODERS(QList<QString>)
#undef VORIX_WIRE_MEMBER_CODERS

} // namespace VorixAPI::Wire
