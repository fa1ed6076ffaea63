#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace Vorix::OpenAPI {

// The header fields of a request or response, in order. Names compare without regard to case;
// setting a field replaces every earlier field of that name.
class HttpFields
{
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpFields() = default;
    HttpFields(std::initializer_list<Field> fields);

    // The first value of `name`, or nullopt.
    std::optional<QByteArray> value(QByteArrayView name) const;
    bool contains(QByteArrayView name) const { return value(name).has_value(); }
    // How many fields carry `name`.
    int count(QByteArrayView name) const;
    void set(const QByteArray& name, const QByteArray& value);
    void append(const QByteArray& name, const QByteArray& value);
    void remove(QByteArrayView name);

    const QList<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    bool operator==(const HttpFields& other) const = default;

private:
    QList<Field> m_fields;
};

// Agrees with ==: the fields in order, names and values as they are.
size_t qHash(const HttpFields& fields, size_t seed = 0);

// An outgoing request as the operations build it: the method, the path below the server URL with
// its query (already percent-encoded) and the header fields. No scheme, no authority.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    HttpFields headerFields;

    bool operator==(const HttpRequest& other) const = default;
};

// The head of a response.
struct HttpResponse
{
    int status = 0;
    HttpFields headerFields;

    bool operator==(const HttpResponse& other) const = default;
};

} // namespace Vorix::OpenAPI
