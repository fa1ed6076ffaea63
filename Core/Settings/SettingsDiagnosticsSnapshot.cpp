/*
 * Supplies the snapshot shown before any fetch: one shared constant, built on the first call, with
 * "Not loaded" as each size, no measured byte counts and no error.
 */
#include "Core/Settings/SettingsDiagnosticsSnapshot.h"

const SettingsDiagnosticsSnapshot& SettingsDiagnosticsSnapshot::placeholder()
{
    static const SettingsDiagnosticsSnapshot snapshot {
        { QStringLiteral("Configured by VorixApiBaseUrl"), {} },
        { QStringLiteral("~/.local/share/Vorix/"), QStringLiteral("Not loaded"),
            QStringLiteral("~/.local/state/Vorix/logs/"), QStringLiteral("Not loaded"),
            QStringLiteral("~/.cache/Vorix/"), QStringLiteral("Not loaded") },
        std::nullopt,
    };
    return snapshot;
}
