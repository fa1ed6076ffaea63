/*
 * Maps the gateway's status words to the four health states and back. Exact names are tried before
 * the synonyms, and unfamiliar words fall to degraded.
 */
#include "GatewayHealthDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

namespace {
// The order must follow the Status enum: toRaw uses the status as an index and statusFromRaw casts
// the index back.
const QString kStatuses[] = { QStringLiteral("ok"), QStringLiteral("degraded"),
    QStringLiteral("offline"), QStringLiteral("unknown") };
}

GatewayHealthDisplay::Status GatewayHealthDisplay::statusFromStatusText(
    const std::optional<QString>& text)
{
    if (!text)
        return Status::unknown;
    const QString lowered = RightPanelJsonReading::trimmed(*text).toLower();
    if (lowered.isEmpty())
        return Status::unknown;
    if (const std::optional<Status> exact = statusFromRaw(lowered))
        return *exact;
    if (lowered == QLatin1String("ready"))
        return Status::ok;
    if (lowered == QLatin1String("stopped"))
        return Status::offline;
    // "starting" and "shutting_down" arrive here as well, without being named.
    return Status::degraded;
}

QString GatewayHealthDisplay::toRaw(Status status) { return kStatuses[size_t(status)]; }

std::optional<GatewayHealthDisplay::Status> GatewayHealthDisplay::statusFromRaw(const QString& raw)
{
    // The bound is the number of names above and must grow with them.
    for (int i = 0; i < 4; ++i) {
        if (kStatuses[i] == raw)
            return Status(i);
    }
    return std::nullopt;
}
