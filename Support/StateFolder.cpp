#include "StateFolder.h"

#include "BundleInfo.h"
#include "VorixError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>

namespace Vorix::StateFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'
        + BundleInfo::main().effectiveDisplayName() + QStringLiteral("/state");
}

QString ensureFolder(const QString& folder)
{
    // Every folder made here is made 0700 from the start (a parent included): made with the
    // default mode and tightened later, it would stand open for a moment, or for good when the
    // tightening never comes.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    for (QString at = absolute; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString& step : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(step).constData(), 0700) != 0 && errno != EEXIST)
            throw VorixError(QStringLiteral("cannot create folder %1").arg(folder));
    }
    if (!QFileInfo(absolute).isDir())
        throw VorixError(QStringLiteral("cannot create folder %1").arg(folder));
    // The folder holds the access token: only its owner may list or enter it.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw VorixError(QStringLiteral("cannot restrict folder %1").arg(folder));
    return folder;
}

QString ensure() { return ensureFolder(path()); }

} // namespace Vorix::StateFolder
