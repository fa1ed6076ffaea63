#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A desktop entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart): the desktop
// starts its command at login. Serves the login item and, where no service manager runs, the
// local agent daemon.
class XdgAutostartEntry
{
public:
    // "<folder>/<fileName>"; without a folder, the user's autostart folder.
    explicit XdgAutostartEntry(
        const QString& fileName, const std::optional<QString>& folder = std::nullopt);

    const QString& path() const { return m_path; }

    // The entry exists and is not switched off ("Hidden=true" or
    // "X-GNOME-Autostart-enabled=false").
    bool isEnabled() const;
    // Writes the entry whole (the folder is created when missing). Throws Vorix::VorixError.
    void write(const QString& name, const QStringList& command) const;
    // Removes the entry; a missing entry is no error. Throws Vorix::VorixError.
    void remove() const;

    // The command as an "Exec" value: every argument quoted, reserved characters escaped.
    static QString execLine(const QStringList& command);

private:
    QString m_path;
};
