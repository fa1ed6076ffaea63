#include "PathSegment.h"

#include "VorixError.h"

#include <QUrl>

namespace Vorix::PathSegment {

bool isAllowed(const QString &value)
{
    return !value.isEmpty() && value != QLatin1String(".") && value != QLatin1String("..");
}

QByteArray encode(const QString &value)
{
    if (!isAllowed(value))
        throw VorixError(QStringLiteral("invalid path segment: \"%1\"").arg(value));
    // Only the unreserved set stays as is.
    return QUrl::toPercentEncoding(value);
}

} // namespace Vorix::PathSegment
