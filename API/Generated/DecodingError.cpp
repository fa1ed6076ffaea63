/*
 * Builds decoding errors whose message, kind and path agree. An error starts where a value fails,
 * usually with an empty path, and each enclosing level returns a copy with its own key or index in
 * front. The message is composed at construction, so a changed path means a new error rather than
 * an edited one.
 */
#include "DecodingError.h"

namespace VorixAPI {

namespace {

QString pathText(const QList<DecodingError::PathElement>& path)
{
    QString text;
    for (const auto& element : path) {
        if (element.isIndex()) {
            text += u'[' + QString::number(element.index) + u']';
        } else {
            // The dot goes only between a key and what precedes it, so a path that starts with an
            // index reads "[3].name".
            if (!text.isEmpty())
                text += u'.';
            text += element.key;
        }
    }
    return text;
}

QString describe(
    DecodingError::Kind kind, const QString& detail, const QList<DecodingError::PathElement>& path)
{
    QString text = DecodingError::kindName(kind);
    if (!path.isEmpty())
        text += QStringLiteral(" at ") + pathText(path);
    return text + QStringLiteral(": ") + detail;
}

} // namespace

DecodingError::DecodingError(
    Kind kind, QString detail, QList<PathElement> codingPath, QList<DecodingError> underlying)
    : VorixError(describe(kind, detail, codingPath))
    , m_kind(kind)
    , m_detail(std::move(detail))
    , m_codingPath(std::move(codingPath))
    , m_underlying(std::move(underlying))
{
}

DecodingError DecodingError::typeMismatch(const QString& expected, const QString& found)
{
    // Both texts go into one arg call, so a "%1" inside the first is not replaced by the second.
    return DecodingError(Kind::typeMismatch,
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(expected, found));
}

DecodingError DecodingError::keyNotFound(const QString& key)
{
    return DecodingError(Kind::keyNotFound,
        QStringLiteral("No value associated with key \"") + key + QStringLiteral("\"."));
}

DecodingError DecodingError::valueNotFound(const QString& expected)
{
    return DecodingError(Kind::valueNotFound,
        QStringLiteral("Expected %1 value but found null instead.").arg(expected));
}

DecodingError DecodingError::dataCorrupted(QString detail)
{
    return DecodingError(Kind::dataCorrupted, std::move(detail));
}

QString DecodingError::codingPathText() const { return pathText(m_codingPath); }

DecodingError DecodingError::withPath(QList<PathElement> path) const
{
    DecodingError error(m_kind, m_detail, std::move(path), m_underlying);
    // The constructor leaves this flag false, so it has to be carried over or later levels would
    // extend a fixed path.
    error.m_keepsCodingPath = m_keepsCodingPath;
    return error;
}

// Applied from the inside out: "created_at", then index 3, then "messages" gives
// "messages[3].created_at".
DecodingError DecodingError::underKey(const QString& key) const
{
    if (m_keepsCodingPath)
        return *this;
    QList<PathElement> path;
    path.reserve(m_codingPath.size() + 1);
    path.append(PathElement { key, -1 });
    path.append(m_codingPath);
    return withPath(std::move(path));
}

DecodingError DecodingError::underIndex(qsizetype index) const
{
    if (m_keepsCodingPath)
        return *this;
    QList<PathElement> path;
    path.reserve(m_codingPath.size() + 1);
    path.append(PathElement { QString(), index });
    path.append(m_codingPath);
    return withPath(std::move(path));
}

QString DecodingError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::typeMismatch:
        return QStringLiteral("type mismatch");
    case Kind::keyNotFound:
        return QStringLiteral("key not found");
    case Kind::valueNotFound:
        return QStringLiteral("value not found");
    case Kind::dataCorrupted:
        return QStringLiteral("data corrupted");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

} // namespace VorixAPI
