#pragma once

#include <QCoroTask>
#include <QString>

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

// A size as the settings page shows it ("1.2 MB").
QString sizeText(quint64 bytes);

} // namespace LocalFolderUsage
