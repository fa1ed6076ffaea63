#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace Perception {

// The installed applications' desktop files, by id: how an X11 window's WM_CLASS becomes the
// desktop-file id that names its application, and that application's display name.
class DesktopEntries
{
public:
    // Reads the "applications" folders of the data directories (XDG_DATA_HOME first).
    static DesktopEntries fromDataDirectories(const QStringList& dataDirectories);
    static QStringList standardDataDirectories();

    // The id of a window's WM_CLASS: the entry whose StartupWMClass equals the class name, else the
    // instance name, else the id equal to the class name, else to the instance name; every
    // comparison ignoring case (toolkits differ in which half and which case they use).
    std::optional<QString> idForWindowClass(
        const QString& className, const QString& instanceName = QString()) const;
    // The entry's Name, when there is an entry of this id.
    std::optional<QString> nameForId(const QString& desktopId) const;

private:
    QHash<QString, QString> m_nameById;
    QHash<QString, QString> m_idByWindowClass;
    QHash<QString, QString> m_idByLowerId;
};

} // namespace Perception
