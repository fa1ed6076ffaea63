#pragma once

#include "Core/Settings/SettingsDiagnosticsSnapshot.h"

#include <QCoroTask>

// Produces one diagnostics snapshot. Never throws: failures are reported inside the snapshot.
class SettingsDiagnosticsProviding
{
public:
    virtual ~SettingsDiagnosticsProviding() = default;
    virtual QCoro::Task<SettingsDiagnosticsSnapshot> fetchSnapshot() = 0;
};
