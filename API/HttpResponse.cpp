/*
 * Finds a header by searching the list in order, as one name may occur repeatedly.
 */
#include "HttpResponse.h"

namespace Vorix {

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace Vorix
