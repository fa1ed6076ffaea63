/*
 * Builds one diagnostics snapshot from two sources, the sizes of three local folders and a backend
 * probe. fetchSnapshot() first awaits measureStorage() on a background thread and then asks the
 * API, so the probe starts only once the folders are measured. The folder paths are fixed at
 * construction; applicationFolders() can derive them from the bundle information by way of
 * defaultFolders().
 */
#include "Core/Settings/LiveSettingsDiagnosticsProvider.h"

#include "Core/Settings/LocalFolderUsage.h"

#include "Support/BackgroundWork.h"
#include "Support/BundleInfo.h"
#include "Support/VorixError.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

// Makes the path absolute against the current directory and drops trailing slashes, so
// "/tmp/a/../b/" becomes "/tmp/b"; the size check keeps the root "/" from becoming empty.
QString cleanPath(const QString& path)
{
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

} // namespace

LiveSettingsDiagnosticsProvider::LiveSettingsDiagnosticsProvider(
    Vorix::VorixDiagnosticsAPI diagnosticsAPI, Folders folders)
    : m_diagnosticsAPI(std::move(diagnosticsAPI))
    , m_folders(std::move(folders))
{
}

LiveSettingsDiagnosticsProvider::Folders LiveSettingsDiagnosticsProvider::defaultFolders(
    const QString& displayName, const QString& bundleID)
{
    const QString home = QDir::homePath();
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG base directory rules call for absolute paths, so a relative value counts as unset,
    // just as an empty one does.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = home + QStringLiteral("/.local/state");
    return {
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
            + displayName,
        state + QLatin1Char('/') + displayName + QStringLiteral("/logs"),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
            + bundleID,
    };
}

LiveSettingsDiagnosticsProvider::Folders LiveSettingsDiagnosticsProvider::applicationFolders()
{
    const Vorix::BundleInfo& bundle = Vorix::BundleInfo::main();
    return defaultFolders(
        bundle.displayName.isEmpty() ? QStringLiteral("Vorix") : bundle.displayName,
        bundle.bundleIdentifier.isEmpty() ? QStringLiteral("com.vorix.vorixClient")
                                          : bundle.bundleIdentifier);
}

quint64 LiveSettingsDiagnosticsProvider::folderSize(const QString& path)
{
    return LocalFolderUsage::folderSize(path, false);
}

StorageDiagnostics LiveSettingsDiagnosticsProvider::measureStorage(const Folders& folders)
{
    const quint64 applicationSupport = folderSize(folders.applicationSupport);
    const quint64 logs = folderSize(folders.logs);
    const quint64 caches = folderSize(folders.caches);
    // Filled by position: path and readable size for each folder, then the three raw byte counts
    // in the same folder order.
    return {
        cleanPath(folders.applicationSupport),
        LocalFolderUsage::sizeText(applicationSupport),
        cleanPath(folders.logs),
        LocalFolderUsage::sizeText(logs),
        cleanPath(folders.caches),
        LocalFolderUsage::sizeText(caches),
        applicationSupport,
        logs,
        caches,
    };
}

QCoro::Task<SettingsDiagnosticsSnapshot> LiveSettingsDiagnosticsProvider::fetchSnapshot()
{
    // Copied before the first suspension, so the rest of the coroutine reads no member of the
    // provider.
    const auto api = m_diagnosticsAPI;
    const Folders folders = m_folders;

    // A named local: g++ 12 can destroy a temporary inside a co_await expression twice.
    QFuture<StorageDiagnostics> measured
        = Vorix::runInBackground<StorageDiagnostics>([folders] { return measureStorage(folders); });
    const StorageDiagnostics storage = co_await measured;

    SettingsDiagnosticsSnapshot snapshot;
    snapshot.storage = storage;
    // Only the probe is guarded: its failure becomes the "Unavailable" state and an error text,
    // while the storage figures already in the snapshot are kept.
    try {
        snapshot.backend = co_await api.probeBackend();
    } catch (...) {
        snapshot.backend = { QStringLiteral("Unavailable"), {} };
        snapshot.error = Vorix::plainDescription(std::current_exception());
    }
    co_return snapshot;
}
