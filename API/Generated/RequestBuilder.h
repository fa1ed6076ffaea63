#pragma once

#include "API/Generated/AcceptableContentType.h"
#include "API/Generated/HttpTypes.h"
#include "API/Generated/OperationDescriptor.h"

#include <QDateTime>
#include <QJsonValue>
#include <QStringList>

#include <optional>

namespace Vorix::OpenAPI {

// How request bodies are written: keys sorted (QJsonObject keeps them so), indented, and "/"
// escaped as "\/" as the backend's other clients write it.
struct Configuration
{
    bool indented = true;
    bool escapeSlashes = true;

    bool operator==(const Configuration& other) const = default;
};

// Writes a JSON request body as the configuration says. A top-level scalar is written as is.
QByteArray encodeJsonBody(const QJsonValue& value, const Configuration& configuration);

// Percent-encodes a path or query value: every UTF-8 byte but A-Z, a-z, 0-9, "-", ".", "_" and
// "~" becomes "%" and two upper-case hex digits (so a space is "%20" and "+" is "%2B").
QByteArray percentEncode(const QString& value);

// A double as the shortest text that reads back to the same number, always with a fraction or an
// exponent: 1 is "1.0", 0.1 is "0.1", 1e16 is "1e+16".
QByteArray formatDouble(double value);

// Builds one operation's request from its typed input. The generated request builders call these
// in order: path parameters, query items, Accept, body. The path, the query and the header
// fields come out exactly as the backend expects them; nothing here depends on the operation.
class RequestBuilder
{
public:
    RequestBuilder(const OperationDescriptor& operation, const Configuration& configuration);

    // Fills the first remaining "{}" of the template with the encoded value. A value of "." or
    // ".." is refused (throws): the network stack would fold it into the path and reach another
    // endpoint.
    void addPathParameter(const QString& value);

    // Query items in form style, exploded: "name=value", after "?" for the first item and "&"
    // after that. An absent value adds nothing; a list adds one item per element.
    void addQueryString(const char* name, const std::optional<QString>& value);
    void addQueryInteger(const char* name, std::optional<qint64> value);
    void addQueryDouble(const char* name, std::optional<double> value);
    void addQueryBoolean(const char* name, std::optional<bool> value);
    void addQueryDate(const char* name, const std::optional<QDateTime>& value);
    void addQueryStrings(const char* name, const std::optional<QStringList>& values);

    // Sets the one "Accept" field.
    void setAccept(const QList<AcceptEntry>& entries);
    // Encodes the body and sets "Content-Type" and "Content-Length".
    void setJsonBody(const QJsonValue& value);

    const HttpRequest& request() const { return m_request; }
    const std::optional<QByteArray>& body() const { return m_body; }

private:
    void appendQueryItem(const char* name, const QByteArray& encodedValue);

    Configuration m_configuration;
    HttpRequest m_request;
    std::optional<QByteArray> m_body;
    bool m_hasQuery = false;
};

} // namespace Vorix::OpenAPI
