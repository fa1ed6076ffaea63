#pragma once

// The public face of the generated wire types: decoding a body into a type, encoding a value, and
// printing one without its secrets. Included at the end of the generated schema header, where
// every type's readValue/writeValue is declared.

#include "API/Generated/WireCoding.h"
#include "API/Generated/WireDebug.h"

#include <QDebug>

#include <concepts>
#include <iosfwd>

namespace VorixAPI::Components::Schemas {

template <class T>
concept WireType = requires(const T& value)
{
    {
        writeValue(value)
        } -> std::same_as<QJsonValue>;
};

// Decodes one JSON value as T (a wire type, or a QList of one). Throws DecodingError.
template <class T> T decode(const QJsonValue& json)
{
    using Wire::readValue;
    T value {};
    readValue(json, value);
    return value;
}

// Decodes a response body. Text that is not JSON fails as corrupted data.
template <class T> T decodeBody(const QByteArray& body) { return decode<T>(Wire::parseBody(body)); }

// Encodes a value. Throws EncodingError.
template <class T> QJsonValue encode(const T& value)
{
    using Wire::writeValue;
    return writeValue(value);
}

// A request body: indented, keys sorted.
template <class T> QByteArray encodeBody(const T& value) { return Wire::writeBody(encode(value)); }

// The value as compact JSON with passwords, tokens and keys redacted.
template <WireType T> QString debugText(const T& value)
{
    try {
        return Wire::debugText(writeValue(value));
    } catch (const EncodingError& error) {
        return QStringLiteral("<not encodable: ") + error.description() + u'>';
    }
}

template <WireType T> QDebug operator<<(QDebug debug, const T& value)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << debugText(value);
    return debug;
}

// GoogleTest's printer, so a failed comparison never prints a secret either.
template <WireType T> void PrintTo(const T& value, std::ostream* os)
{
    Wire::printTo(debugText(value), os);
}

} // namespace VorixAPI::Components::Schemas
