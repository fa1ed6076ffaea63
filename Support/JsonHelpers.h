#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace Vorix::Json {

// Parses any JSON text, including a top-level scalar ("3", "null", "\"x\""), which
// QJsonDocument refuses on its own. Returns nullopt and sets `error` on malformed input.
std::optional<QJsonValue> parse(const QByteArray &text, QString *error = nullptr);

// Serialises any JSON value compactly, including a top-level scalar.
QByteArray serialize(const QJsonValue &value);

// Whether a number is held as a 64-bit integer: Qt's reader keeps every integral value that fits
// ("3", "3.0", "3e0") as an integer and everything else ("0.5", 2^63) as a double, so an
// integral double on the wire reads as an integer, as it would in any lenient JSON decoder.
bool isIntegerLiteral(const QJsonValue &value);

// The number as a 64-bit integer when it is an integer literal that fits, else nullopt.
std::optional<qint64> toInt64(const QJsonValue &value);

// A finite double; NaN and infinities count as 0.
double toFiniteDouble(const QJsonValue &value);

// The objects of an array whose every element is an object; another kind of value, or one
// element that is no object, gives nothing.
std::optional<QList<QJsonObject>> objects(const QJsonValue &value);

// A short name for a JSON value's kind ("string", "number", "object", ...), for error texts.
QString kindName(const QJsonValue &value);

} // namespace Vorix::Json
