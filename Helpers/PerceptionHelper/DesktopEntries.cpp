/*
 * Scans directories for desktop files and answers lookups from window class to desktop-file id and
 * from id to display name. The directory list runs from highest to lowest precedence, and the scan
 * fills three hashes in that order, keeping the first entry stored under a key. The lookups only
 * read those hashes, so files changed after the scan go unnoticed until another scan is made.
 */
#include "Helpers/PerceptionHelper/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace Perception {

QStringList DesktopEntries::standardDataDirectories()
{
    QStringList directories;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    directories.append(dataHome);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // An empty part, as in "/a::/b", would otherwise make the scan look in "/applications" at the
    // file system root.
    directories += dataDirs.split(u':', Qt::SkipEmptyParts);
    return directories;
}

DesktopEntries DesktopEntries::fromDataDirectories(const QStringList& dataDirectories)
{
    DesktopEntries entries;
    for (const QString& dataDirectory : dataDirectories) {
        const QString root = dataDirectory + QStringLiteral("/applications");
        QDirIterator it(
            root, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id is the path below applications/ with "/" as "-" and without ".desktop".
            QString id = path.mid(root.size() + 1);
            id.chop(int(qstrlen(".desktop")));
            id.replace(u'/', u'-');
            if (entries.m_nameById.contains(id))
                continue; // an earlier data directory takes precedence
            QFile file(path);
            // A file that cannot be opened does not claim its id, so a later directory can still
            // supply it.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QString name, windowClass;
            bool inMainGroup = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith(u'[')) {
                    inMainGroup = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                // Other groups, such as desktop actions, have a Name of their own that would
                // overwrite the application's.
                if (!inMainGroup)
                    continue;
                // The "=" right after the key keeps out translated names such as "Name[de]=".
                if (line.startsWith(QLatin1String("Name=")))
                    name = line.mid(5).trimmed();
                else if (line.startsWith(QLatin1String("StartupWMClass=")))
                    windowClass = line.mid(15).trimmed();
            }
            // Stored even when the name is empty, so that the entry still hides those of the same
            // id in later directories.
            entries.m_nameById.insert(id, name);
            if (!entries.m_idByLowerId.contains(id.toLower()))
                entries.m_idByLowerId.insert(id.toLower(), id);
            const QString classKey = windowClass.toLower();
            if (!classKey.isEmpty() && !entries.m_idByWindowClass.contains(classKey))
                entries.m_idByWindowClass.insert(classKey, id);
        }
    }
    return entries;
}

std::optional<QString> DesktopEntries::idForWindowClass(
    const QString& className, const QString& instanceName) const
{
    const QString names[] = { className.toLower(), instanceName.toLower() };
    // With the loops swapped, an id equal to the class name would beat a StartupWMClass equal to
    // the instance name.
    for (const QHash<QString, QString>* table : { &m_idByWindowClass, &m_idByLowerId })
        for (const QString& name : names)
            if (!name.isEmpty())
                if (const auto it = table->constFind(name); it != table->constEnd())
                    return *it;
    return std::nullopt;
}

std::optional<QString> DesktopEntries::nameForId(const QString& desktopId) const
{
    const auto it = m_nameById.constFind(desktopId);
    if (it == m_nameById.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

} // namespace Perception
