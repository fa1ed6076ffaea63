#include "StateFolder.h"

#include "BundleInfo.h"
#include "VorixError.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

namespace Vorix::StateFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'
        + BundleInfo::main().effectiveDisplayName() + QStringLiteral("/state");
}

QString ensureFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw VorixError(QStringLiteral("cannot create folder %1").arg(folder));
    // The folder holds the access token: only its owner may list or enter it.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw VorixError(QStringLiteral("cannot restrict folder %1").arg(folder));
    return folder;
}

QString ensure()
{
    return ensureFolder(path());
}

} // namespace Vorix::StateFolder
