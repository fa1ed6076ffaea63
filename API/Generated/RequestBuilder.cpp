/*
 * Turns an operation's typed inputs into a method, a path, header fields and body bytes. The
 * constructor copies the method and the path template, and each later call edits that one request
 * in place. Path parameters fill the template's holes from the left, so they must be added in the
 * template's order. The query adders hand over a value already fit for a URL, and appendQueryItem
 * joins it to the path as given. The body stays beside the request, in m_body.
 */
#include "RequestBuilder.h"

#include "Support/JsonHelpers.h"
#include "Support/PathSegment.h"
#include "Support/Rfc3339.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrl>

#include <cmath>

namespace Vorix::OpenAPI {

QByteArray encodeJsonBody(const QJsonValue& value, const Configuration& configuration)
{
    const auto format = configuration.indented ? QJsonDocument::Indented : QJsonDocument::Compact;
    QByteArray bytes;
    // QJsonDocument holds only an object or an array at its top, so other values are serialized
    // apart.
    if (value.isObject())
        bytes = QJsonDocument(value.toObject()).toJson(format);
    else if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(format);
    else
        bytes = Json::serialize(value);
    // Outside strings JSON has no "/", so escaping every one is exact.
    if (configuration.escapeSlashes)
        bytes.replace("/", "\\/");
    return bytes;
}

QByteArray percentEncode(const QString& value) { return QUrl::toPercentEncoding(value); }

QByteArray formatDouble(double value)
{
    // NaN fails both range comparisons below, so the plain branch would take it and add ".0" to
    // it.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Taken without the sign, so -1e16 gets an exponent as 1e16 does; zero stays plain and ends as
    // "0.0".
    const double magnitude = std::fabs(value);
    // Plain notation between 1e-4 and 2^53, exponent notation outside, as the backend's other
    // clients write doubles.
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0))
        return QByteArray::number(value, 'e', QLocale::FloatingPointShortest);
    QByteArray text = QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains('.'))
        text += ".0";
    return text;
}

RequestBuilder::RequestBuilder(
    const OperationDescriptor& operation, const Configuration& configuration)
    : m_configuration(configuration)
{
    m_request.method = operation.method;
    m_request.path = operation.pathTemplate;
}

void RequestBuilder::addPathParameter(const QString& value)
{
    const qsizetype hole = m_request.path.indexOf("{}");
    // A parameter with no hole left is dropped.
    if (hole < 0)
        return;
    m_request.path.replace(hole, 2, PathSegment::encode(value));
}

void RequestBuilder::appendQueryItem(const char* name, const QByteArray& encodedValue)
{
    QByteArray item = percentEncode(QString::fromUtf8(name)) + '=' + encodedValue;
    // A fragment, if a template ever had one, stays last.
    const qsizetype fragment = m_request.path.indexOf('#');
    // A template may bring a query of its own: "/a?x=1" takes "&y=2", while "/a#f" becomes
    // "/a?y=2#f".
    const char separator = m_hasQuery || m_request.path.contains('?') ? '&' : '?';
    item.prepend(separator);
    if (fragment >= 0)
        m_request.path.insert(fragment, item);
    else
        m_request.path.append(item);
    m_hasQuery = true;
}

void RequestBuilder::addQueryString(const char* name, const std::optional<QString>& value)
{
    // A present but empty string still goes out, as "name=".
    if (value)
        appendQueryItem(name, percentEncode(*value));
}

void RequestBuilder::addQueryInteger(const char* name, std::optional<qint64> value)
{
    if (value)
        appendQueryItem(name, QByteArray::number(*value));
}

void RequestBuilder::addQueryDouble(const char* name, std::optional<double> value)
{
    // The exponent's "+" has to be encoded: 1e16 goes out as "1e%2B16".
    if (value)
        appendQueryItem(name, percentEncode(QString::fromLatin1(formatDouble(*value))));
}

void RequestBuilder::addQueryBoolean(const char* name, std::optional<bool> value)
{
    if (value)
        appendQueryItem(name, *value ? "true" : "false");
}

void RequestBuilder::addQueryDate(const char* name, const std::optional<QDateTime>& value)
{
    if (value)
        appendQueryItem(name, percentEncode(Rfc3339::format(*value, true)));
}

void RequestBuilder::addQueryStrings(const char* name, const std::optional<QStringList>& values)
{
    // An absent list and an empty one both add nothing; "a" and "b" under "tag" add "tag=a" and
    // "tag=b".
    if (!values)
        return;
    for (const QString& value : *values)
        appendQueryItem(name, percentEncode(value));
}

void RequestBuilder::setAccept(const QList<AcceptEntry>& entries)
{
    m_request.headerFields.set("Accept", renderAcceptHeader(entries));
}

void RequestBuilder::setJsonBody(const QJsonValue& value)
{
    QByteArray bytes = encodeJsonBody(value, m_configuration);
    m_request.headerFields.set("Content-Type", "application/json; charset=utf-8");
    // Counts the encoded bytes, indentation and escapes included, and must be read before the move
    // below empties them.
    m_request.headerFields.set("Content-Length", QByteArray::number(bytes.size()));
    m_body = std::move(bytes);
}

} // namespace Vorix::OpenAPI
