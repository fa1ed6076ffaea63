/*
 * Maps content kinds to media type texts and builds the Accept header from them: defaultAccept
 * makes the entries, rendered gives each its text and renderAcceptHeader joins them. Equality and
 * hashing both rest on these texts, so they have to change together.
 */
#include "AcceptableContentType.h"

#include <QHashFunctions>

namespace Vorix::OpenAPI {

QString mediaType(ContentKind kind)
{
    switch (kind) {
    case ContentKind::json:
        return QStringLiteral("application/json");
    case ContentKind::html:
        return QStringLiteral("text/html");
    case ContentKind::plainText:
        return QStringLiteral("text/plain");
    case ContentKind::none:
        break;
    }
    return {};
}

// `none` has no media type to accept and falls back to json.
AcceptableContentType AcceptableContentType::of(ContentKind kind)
{
    switch (kind) {
    case ContentKind::html:
        return html();
    case ContentKind::plainText:
        return plainText();
    case ContentKind::json:
    case ContentKind::none:
        break;
    }
    return json();
}

AcceptableContentType AcceptableContentType::fromRaw(
    const QString& raw, const QList<AcceptableContentType>& allCases)
{
    const QString lowered = raw.toLower();
    for (const AcceptableContentType& named : allCases) {
        // The whole text must match: "Text/HTML" finds html if it is among the cases, but
        // "text/html; charset=utf-8" becomes `other`.
        if (named.m_case != Case::other && named.rawValue() == lowered)
            return named;
    }
    return other(raw);
}

QString AcceptableContentType::rawValue() const
{
    switch (m_case) {
    case Case::json:
        return mediaType(ContentKind::json);
    case Case::html:
        return mediaType(ContentKind::html);
    case Case::plainText:
        return mediaType(ContentKind::plainText);
    case Case::other:
        break;
    }
    return m_other;
}

// Hashes the text and not m_case, because an `other` holding "text/html" equals html and must land
// in the same bucket.
size_t qHash(const AcceptableContentType& value, size_t seed)
{
    return ::qHash(value.rawValue(), seed);
}

QString AcceptEntry::rendered() const
{
    // A quality of 500 on html gives "text/html; q=0.500"; 1000 gives plain "text/html".
    if (quality == 1000)
        return contentType.rawValue();
    return contentType.rawValue() + QStringLiteral("; q=")
        + QString::number(quality / 1000.0, 'f', 3);
}

size_t qHash(const AcceptEntry& value, size_t seed) { return ::qHash(value.rendered(), seed); }

QList<AcceptEntry> defaultAccept(const QList<AcceptableContentType>& allCases)
{
    QList<AcceptEntry> entries;
    for (const AcceptableContentType& type : allCases)
        entries.append({ type, 1000 });
    return entries;
}

// Entries keep their list order, and an empty list gives an empty value.
QByteArray renderAcceptHeader(const QList<AcceptEntry>& entries)
{
    QStringList texts;
    for (const AcceptEntry& entry : entries)
        texts.append(entry.rendered());
    return texts.join(QStringLiteral(", ")).toUtf8();
}

} // namespace Vorix::OpenAPI
