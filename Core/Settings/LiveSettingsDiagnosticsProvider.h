#pragma once

#include "Core/Settings/SettingsDiagnosticsProviding.h"

#include "API/VorixDiagnosticsAPI.h"

#include <QString>

// The backend's health headers plus the sizes of the application's three local folders. The
// folder walk runs on the thread pool, never on the GUI thread.
class LiveSettingsDiagnosticsProvider : public SettingsDiagnosticsProviding
{
public:
    struct Folders
    {
        QString applicationSupport;
        QString logs;
        QString caches;
    };

    LiveSettingsDiagnosticsProvider(Vorix::VorixDiagnosticsAPI diagnosticsAPI, Folders folders);

    // The data, log and cache folders of this user: ~/.local/share/<display name>,
    // ~/.local/state/<display name>/logs and ~/.cache/<bundle id> (XDG variables honoured).
    static Folders defaultFolders(const QString& displayName, const QString& bundleID);
    // defaultFolders for this application's bundle information, with the built-in names where
    // the bundle leaves them empty (never the cache folder all applications share).
    static Folders applicationFolders();

    QCoro::Task<SettingsDiagnosticsSnapshot> fetchSnapshot() override;

    // Blocking: call off the GUI thread.
    static StorageDiagnostics measureStorage(const Folders& folders);
    // Files and folders below `path`, hidden entries neither counted nor entered, links not
    // followed; unreadable entries add nothing and a missing folder measures 0.
    static quint64 folderSize(const QString& path);

private:
    Vorix::VorixDiagnosticsAPI m_diagnosticsAPI;
    Folders m_folders;
};
