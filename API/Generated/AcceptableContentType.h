#pragma once

#include <QList>
#include <QString>

namespace Vorix::OpenAPI {

// What a documented response carries.
enum class ContentKind {
    none, // no content (204, an empty 501): neither the content type nor the body is read
    json, // "application/json", decoded
    html, // "text/html", handed over unread
    plainText, // "text/plain", handed over unread
};

// The media type text of a content kind ("application/json"); empty for `none`.
QString mediaType(ContentKind kind);

// A response content type the caller accepts: one of the kinds an operation's responses use, or
// any other text. Compares and hashes by its raw value, so an `other` holding "application/json"
// equals `json`.
class AcceptableContentType
{
public:
    enum class Case { json, html, plainText, other };

    AcceptableContentType() = default;
    static AcceptableContentType json() { return AcceptableContentType(Case::json, {}); }
    static AcceptableContentType html() { return AcceptableContentType(Case::html, {}); }
    static AcceptableContentType plainText() { return AcceptableContentType(Case::plainText, {}); }
    static AcceptableContentType other(QString raw) { return { Case::other, std::move(raw) }; }
    static AcceptableContentType of(ContentKind kind);

    // Parsing never fails: the text is lower-cased and compared with the raw values of the
    // operation's named cases (`allCases`); no match gives `other` holding the text unchanged.
    static AcceptableContentType fromRaw(
        const QString& raw, const QList<AcceptableContentType>& allCases);

    Case kind() const { return m_case; }
    QString rawValue() const;

    bool operator==(const AcceptableContentType& other) const
    {
        return rawValue() == other.rawValue();
    }

private:
    AcceptableContentType(Case kind, QString other)
        : m_case(kind)
        , m_other(std::move(other))
    {
    }

    Case m_case = Case::json;
    QString m_other;
};

size_t qHash(const AcceptableContentType& value, size_t seed = 0);

// One entry of the Accept header: a content type and its quality in thousandths (1000 = 1.0).
struct AcceptEntry
{
    AcceptableContentType contentType;
    int quality = 1000;

    // The text the Accept header carries for this entry: the raw value, and "; q=" with three
    // decimals when the quality is not 1.
    QString rendered() const;
    bool operator==(const AcceptEntry& other) const { return rendered() == other.rendered(); }
};

size_t qHash(const AcceptEntry& value, size_t seed = 0);

// One entry of quality 1.0 per named case.
QList<AcceptEntry> defaultAccept(const QList<AcceptableContentType>& allCases);
// The entries' texts joined by ", ".
QByteArray renderAcceptHeader(const QList<AcceptEntry>& entries);

} // namespace Vorix::OpenAPI
