#include "JsonHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cmath>

namespace Vorix::Json {

std::optional<QJsonValue> parse(const QByteArray &text, QString *error)
{
    // An object or an array is read as it is: wrapped, one nested as deep as Qt reads a document
    // would be one level too deep.
    QJsonParseError directError;
    const QJsonDocument direct = QJsonDocument::fromJson(text, &directError);
    if (directError.error == QJsonParseError::NoError)
        return direct.isObject() ? QJsonValue(direct.object()) : QJsonValue(direct.array());
    // Wrapping in an array lets a scalar through; a trailing comma or a second value inside the
    // text still fails because the wrapper then holds more than one element or is malformed.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()
        || document.array().size() != 1) {
        if (error) {
            *error = parseError.error != QJsonParseError::NoError
                ? parseError.errorString()
                : QStringLiteral("expected exactly one JSON value");
        }
        return std::nullopt;
    }
    return document.array().first();
}

QByteArray serialize(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool isIntegerLiteral(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    return value.toVariant().typeId() == QMetaType::LongLong;
}

std::optional<qint64> toInt64(const QJsonValue &value)
{
    if (!isIntegerLiteral(value))
        return std::nullopt;
    return value.toVariant().toLongLong();
}

double toFiniteDouble(const QJsonValue &value)
{
    const double number = value.toDouble();
    return std::isfinite(number) ? number : 0.0;
}

std::optional<QList<QJsonObject>> objects(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        result.append(element.toObject());
    }
    return result;
}

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

} // namespace Vorix::Json
