#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The two files in the state folder that this application shares with the local agent daemon:
// "tool_allowlist.json", which it writes to tell the daemon which groups of local tools the user
// allowed on this machine, and "device_id", which the daemon keeps and this side only reads.
// Neither file is ever deleted from here. All work is synchronous file work on the caller's
// thread; the value holds nothing but its three locations.
class LocalToolAllowlistMirror
{
public:
    enum class Capability { filesystem, shell, processManager, perception };

    // Key text to flag, exactly as the allow-list file holds it.
    using CapabilityMap = QMap<QString, bool>;

    // The application's own state folder (the one the daemon reads). Touches no file.
    LocalToolAllowlistMirror();
    // "<baseDirectory>/<folderName>/state"; each missing argument takes the application's own
    // value (its display name, the per-user data folder). Touches no file.
    LocalToolAllowlistMirror(
        const std::optional<QString>& folderName, const std::optional<QString>& baseDirectory);

    const QString& stateDirectoryURL() const { return m_stateDirectory; }
    const QString& allowlistURL() const { return m_allowlist; }
    const QString& deviceIdURL() const { return m_deviceId; }

    // The trimmed device identifier, or none when the file is missing, unreadable, not UTF-8 or
    // blank. Its letter case is kept.
    std::optional<QString> readDeviceID() const;

    // Always the four keys: the file's boolean (or number) values over the defaults. A missing
    // or malformed file gives the defaults; never fails.
    CapabilityMap loadCapabilities() const;
    // Writes exactly the given entries, sorted and compact, replacing the file whole with a file
    // that is readable by its owner only from its first byte. Creates the state folder (0700)
    // when missing. Throws Vorix::VorixError; a failed write leaves the earlier file as it was.
    void writeCapabilities(const CapabilityMap& capabilities) const;
    // Loads, sets one key, writes. Throws what writing throws.
    void setCapability(Capability capability, bool enabled) const;
    // Loads, sets the capability of every known tool identifier (others are skipped), writes,
    // even when nothing matched. Throws what writing throws.
    void applyToolStates(const QMap<QString, bool>& toolStates) const;

    static CapabilityMap defaultCapabilities();

    bool operator==(const LocalToolAllowlistMirror&) const = default;

private:
    QString m_stateDirectory;
    QString m_allowlist;
    QString m_deviceId;
};

namespace LocalToolAllowlist {

// Every capability in file order: filesystem, shell, process_manager, perception.
const QList<LocalToolAllowlistMirror::Capability>& allCapabilities();
QString toRaw(LocalToolAllowlistMirror::Capability capability);
std::optional<LocalToolAllowlistMirror::Capability> capabilityFromRaw(QStringView key);
// The group an agent tool identifier belongs to ("local.fs.read" is filesystem...); exact,
// case-sensitive comparison.
std::optional<LocalToolAllowlistMirror::Capability> forToolID(QStringView toolID);
bool defaultValue(LocalToolAllowlistMirror::Capability capability);

} // namespace LocalToolAllowlist
