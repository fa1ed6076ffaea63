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

    // The id whose StartupWMClass is `wmClass`, else the id equal to it ignoring case.
    std::optional<QString> idForWindowClass(const QString& wmClass) const;
    // The entry's Name, when there is an entry of this id.
    std::optional<QString> nameForId(const QString& desktopId) const;

private:
    QHash<QString, QString> m_nameById;
    QHash<QString, QString> m_idByWindowClass;
    QHash<QString, QString> m_idByLowerId;
};

} // namespace Perception
