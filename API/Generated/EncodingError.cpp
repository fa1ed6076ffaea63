/*
 * Describes a value that cannot be encoded, with its path held as text. Each outer level puts its
 * step in front and builds a new error, which also renews the message.
 */
#include "EncodingError.h"

namespace VorixAPI {

namespace {

QString describe(const QString& detail, const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("cannot encode: ") + detail;
    return QStringLiteral("cannot encode ") + path + QStringLiteral(": ") + detail;
}

} // namespace

EncodingError::EncodingError(QString detail, QString codingPath)
    : VorixError(describe(detail, codingPath))
    , m_detail(std::move(detail))
    , m_codingPath(std::move(codingPath))
{
}

EncodingError EncodingError::underKey(const QString& key) const
{
    // No dot before an index or an empty path: "items" over "[2]" gives "items[2]", over "name" it
    // gives "items.name".
    if (m_codingPath.isEmpty() || m_codingPath.startsWith(u'['))
        return EncodingError(m_detail, key + m_codingPath);
    return EncodingError(m_detail, key + u'.' + m_codingPath);
}

EncodingError EncodingError::underIndex(qsizetype index) const
{
    const QString step = u'[' + QString::number(index) + u']';
    if (m_codingPath.isEmpty() || m_codingPath.startsWith(u'['))
        return EncodingError(m_detail, step + m_codingPath);
    return EncodingError(m_detail, step + u'.' + m_codingPath);
}

} // namespace VorixAPI
