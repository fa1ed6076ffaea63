/*
 * Hands out const references to function-local statics, which C++ initialises thread-safely, so
 * all callers share one container per function and must not use it after static destruction.
 */
#include "GeneratedShellRoutes.h"

namespace GeneratedShellRoutes {

const QSet<QString>& routeIDs()
{
    static const QSet<QString> ids { QStringLiteral("dashboard"), QStringLiteral("workingMemory"),
        QStringLiteral("toolkit"), QStringLiteral("usage"), QStringLiteral("knowledge"),
        QStringLiteral("vault"), QStringLiteral("heartbeat"), QStringLiteral("localExecutor"),
        QStringLiteral("browserTools"), QStringLiteral("settings") };
    return ids;
}

const QSet<QString>& sessionDetachedRouteIDs()
{
    // An id listed here also stands in routeIDs(), so renaming it means changing both.
    static const QSet<QString> ids { QStringLiteral("settings") };
    return ids;
}

const QStringList& settingsCategories()
{
    // A list rather than a set, so iterating it keeps this order.
    static const QStringList categories { QStringLiteral("accountSecurity"),
        QStringLiteral("language"), QStringLiteral("modelsServices"), QStringLiteral("devices"),
        QStringLiteral("heartbeatMonitoring"), QStringLiteral("advanced"), QStringLiteral("about"),
        QStringLiteral("storage") };
    return categories;
}

} // namespace GeneratedShellRoutes
