#pragma once

#include "API/VorixDiagnosticsAPI.h"

#include <QString>

#include <optional>

// Where the application keeps its data on this machine, and how large each folder is (display
// text, and the measured bytes behind it so a view can write them again in another language).
struct StorageDiagnostics
{
    QString applicationSupportPath;
    QString applicationSupportSize;
    QString logsPath;
    QString logsSize;
    QString cachesPath;
    QString cachesSize;
    std::optional<quint64> applicationSupportBytes;
    std::optional<quint64> logsBytes;
    std::optional<quint64> cachesBytes;

    bool operator==(const StorageDiagnostics&) const = default;
};

// What the backend says about itself and what the local folders hold. A failed backend request
// still carries the measured folders, with the reason in `error`.
struct SettingsDiagnosticsSnapshot
{
    Vorix::BackendDiagnostics backend;
    StorageDiagnostics storage;
    std::optional<QString> error;

    // Shown before the first refresh.
    static const SettingsDiagnosticsSnapshot& placeholder();

    bool operator==(const SettingsDiagnosticsSnapshot&) const = default;
};
