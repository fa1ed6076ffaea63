#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Measuring and emptying the application's own folders on this machine. The walks run on the
// thread pool; the tasks resume on the thread that awaits them.
namespace LocalFolderUsage {

// Bytes of the files and folders below `path`; hidden entries are counted and entered only with
// `includeHidden`. Links are not followed, unreadable entries add nothing, a missing folder
// measures 0. Blocking: call off the GUI thread.
quint64 folderSize(const QString& path, bool includeHidden);

// folderSize on the thread pool.
QCoro::Task<quint64> measure(QString path, bool includeHidden);

// Removes everything inside `path`, hidden entries included; the folder itself stays. Links are
// removed, never followed. Gives false when something could not be removed (the rest is gone).
QCoro::Task<bool> clearContents(QString path);

// The folder "Clear caches" may empty: `folder` when it lies strictly inside the user's cache
// folder `userCaches` by its canonical path, and neither it nor a folder between the two is a
// link; nothing otherwise. A folder that does not exist yet passes (there is nothing to empty).
// Blocking (it reads the file system): call off the GUI thread when the disk may be slow.
std::optional<QString> clearableCacheFolder(const QString& folder, const QString& userCaches);

enum class CacheClearing { cleared, incomplete, refused };

// Checks `folder` with clearableCacheFolder on the thread pool, right before emptying it with the
// rules of clearContents, so a link put in place after the user confirmed is still refused.
QCoro::Task<CacheClearing> clearCacheFolder(QString folder, QString userCaches);

// A size as the settings page shows it ("512 bytes", "1.2 MB"), in the interface's language.
QString sizeText(quint64 bytes);

} // namespace LocalFolderUsage
