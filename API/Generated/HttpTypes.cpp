/*
 * Keeps header fields as one ordered list that lookups scan from the start, comparing names
 * without regard to case, so repeated fields stay separate and in order.
 */
#include "HttpTypes.h"

#include <QHashFunctions>

namespace Vorix::OpenAPI {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

HttpFields::HttpFields(std::initializer_list<Field> fields)
    : m_fields(fields)
{
}

std::optional<QByteArray> HttpFields::value(QByteArrayView name) const
{
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

int HttpFields::count(QByteArrayView name) const
{
    int n = 0;
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            ++n;
    }
    return n;
}

void HttpFields::set(const QByteArray& name, const QByteArray& value)
{
    // Removing first leaves one field of this name, placed at the end: setting "a" in the list a,
    // b, A gives b, a.
    remove(name);
    m_fields.append({ name, value });
}

void HttpFields::append(const QByteArray& name, const QByteArray& value)
{
    m_fields.append({ name, value });
}

void HttpFields::remove(QByteArrayView name)
{
    m_fields.removeIf([name](const Field& field) { return sameName(field.first, name); });
}

// Only lookup and removal ignore case; == and this hash tell "Accept" from "accept".
size_t qHash(const HttpFields& fields, size_t seed)
{
    return qHashRange(fields.fields().begin(), fields.fields().end(), seed);
}

} // namespace Vorix::OpenAPI
