/*
 * Looks up texts in an event's payload. The key order in deltaText is a priority: a payload with
 * an empty "delta" and "text" of "Hi" gives the empty text.
 */
#include "ChatStreamEvent.h"

namespace Vorix {

std::optional<QString> ChatStreamEvent::deltaText() const
{
    for (const char* key : { "delta", "content", "message", "text" }) {
        const auto found = payload.constFind(QLatin1String(key));
        if (found != payload.constEnd())
            return *found;
    }
    return std::nullopt;
}

std::optional<QString> ChatStreamEvent::errorText() const
{
    const auto found = payload.constFind(QStringLiteral("error"));
    if (found == payload.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace Vorix
