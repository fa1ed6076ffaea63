/*
 * Keeps a small JSON file of capability switches in the application's state folder, for the daemon
 * to read, and reads the device identifier stored beside it. Tool identifiers are first reduced to
 * capabilities, and the raw capability names serve as the JSON keys. Both setters load the current
 * map, change it and write the whole file back, so switches they do not touch keep their values.
 */
#include "LocalToolAllowlistMirror.h"

#include "Support/AtomicFileWriter.h"
#include "Support/BundleInfo.h"
#include "Support/StateFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringDecoder>

using Capability = LocalToolAllowlistMirror::Capability;

namespace LocalToolAllowlist {

// Defaults, key lookup and loading all walk this list. A new capability has to be added here as
// well as in toRaw, or its stored value is never read.
const QList<Capability>& allCapabilities()
{
    static const QList<Capability> all { Capability::filesystem, Capability::shell,
        Capability::processManager, Capability::perception };
    return all;
}

// These names are the keys in the stored file, so renaming one makes an existing setting fall back
// to its default.
QString toRaw(Capability capability)
{
    switch (capability) {
    case Capability::filesystem:
        return QStringLiteral("filesystem");
    case Capability::shell:
        return QStringLiteral("shell");
    case Capability::processManager:
        return QStringLiteral("process_manager");
    case Capability::perception:
        return QStringLiteral("perception");
    }
    return QStringLiteral("filesystem");
}

// Searches through toRaw instead of a second table, so the two directions cannot disagree. The
// match is exact and case-sensitive.
std::optional<Capability> capabilityFromRaw(QStringView key)
{
    for (Capability capability : allCapabilities()) {
        if (toRaw(capability) == key)
            return capability;
    }
    return std::nullopt;
}

// Several tools can share one switch: reading, writing and editing files all map to filesystem. An
// identifier not in the table gives no capability.
std::optional<Capability> forToolID(QStringView toolID)
{
    static const struct
    {
        const char16_t* toolID;
        Capability capability;
    } table[] = {
        { u"local.fs.read", Capability::filesystem },
        { u"local.fs.write", Capability::filesystem },
        { u"local.fs.edit", Capability::filesystem },
        { u"local.system.exec", Capability::shell },
        { u"local.system.process", Capability::processManager },
        { u"local.perception.capture", Capability::perception },
    };
    for (const auto& row : table) {
        if (toolID == QStringView(row.toolID))
            return row.capability;
    }
    return std::nullopt;
}

bool defaultValue(Capability capability)
{
    // Reading files stays allowed unless the user turns it off; everything else starts off.
    return capability == Capability::filesystem;
}

} // namespace LocalToolAllowlist

namespace {

QString stateFolderIn(const QString& baseDirectory, const QString& folderName)
{
    return baseDirectory + u'/' + folderName + QStringLiteral("/state");
}

} // namespace

LocalToolAllowlistMirror::LocalToolAllowlistMirror()
    : LocalToolAllowlistMirror(std::nullopt, std::nullopt)
{
}

// Only puts the paths together; no folder is created until something is written. With base "/data"
// and folder "Vorix" the allowlist is "/data/Vorix/state/tool_allowlist.json".
LocalToolAllowlistMirror::LocalToolAllowlistMirror(
    const std::optional<QString>& folderName, const std::optional<QString>& baseDirectory)
{
    const QString folder = folderName.value_or(Vorix::BundleInfo::main().effectiveDisplayName());
    const QString base = baseDirectory.value_or(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    m_stateDirectory = stateFolderIn(base, folder);
    m_allowlist = m_stateDirectory + QStringLiteral("/tool_allowlist.json");
    m_deviceId = m_stateDirectory + QStringLiteral("/device_id");
}

LocalToolAllowlistMirror::CapabilityMap LocalToolAllowlistMirror::defaultCapabilities()
{
    CapabilityMap map;
    for (Capability capability : LocalToolAllowlist::allCapabilities())
        map.insert(
            LocalToolAllowlist::toRaw(capability), LocalToolAllowlist::defaultValue(capability));
    return map;
}

// A file that is missing, unreadable, not valid UTF-8 or blank gives no identifier, so callers
// never receive an empty string.
std::optional<QString> LocalToolAllowlistMirror::readDeviceID() const
{
    QFile file(m_deviceId);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a character cut off at the end of the file count as an error instead of
    // being held for more input. Decoding happens on conversion to QString, so hasError is
    // meaningful only after the next line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QString identifier = text.trimmed();
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

LocalToolAllowlistMirror::CapabilityMap LocalToolAllowlistMirror::loadCapabilities() const
{
    // Starting from the defaults means that a missing or damaged file still yields a complete map.
    CapabilityMap map = defaultCapabilities();
    QFile file(m_allowlist);
    if (!file.open(QIODevice::ReadOnly))
        return map;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return map;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return map;
    const QJsonObject object = document.object();
    for (Capability capability : LocalToolAllowlist::allCapabilities()) {
        const QString key = LocalToolAllowlist::toRaw(capability);
        const QJsonValue value = object.value(key);
        // Numbers are accepted as switches too, and other types leave the default. For example,
        // {"shell":1,"filesystem":"no"} gives shell on and filesystem still on. Unknown keys are
        // not taken over, so the next write by a setter drops them.
        if (value.isBool())
            map[key] = value.toBool();
        else if (value.isDouble())
            map[key] = value.toDouble() != 0;
    }
    return map;
}

void LocalToolAllowlistMirror::writeCapabilities(const CapabilityMap& capabilities) const
{
    // The folder must exist before the file can be written into it.
    Vorix::StateFolder::ensureFolder(m_stateDirectory);
    QJsonObject object;
    for (auto it = capabilities.cbegin(); it != capabilities.cend(); ++it)
        object.insert(it.key(), it.value());
    // QJsonObject keeps its keys sorted, so the compact form is the sorted form the daemon reads.
    Vorix::AtomicFileWriter::write(
        m_allowlist, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void LocalToolAllowlistMirror::setCapability(Capability capability, bool enabled) const
{
    // With no file yet, switching shell on writes all four keys: filesystem and shell true,
    // perception and process_manager false.
    CapabilityMap map = loadCapabilities();
    map[LocalToolAllowlist::toRaw(capability)] = enabled;
    writeCapabilities(map);
}

void LocalToolAllowlistMirror::applyToolStates(const QMap<QString, bool>& toolStates) const
{
    CapabilityMap map = loadCapabilities();
    // QMap runs in ascending key order, so among tools that share a capability the last key
    // decides: "local.fs.read" on and "local.fs.write" off leaves filesystem off. Identifiers
    // without a capability are skipped.
    for (auto it = toolStates.cbegin(); it != toolStates.cend(); ++it) {
        if (const std::optional<Capability> capability = LocalToolAllowlist::forToolID(it.key()))
            map[LocalToolAllowlist::toRaw(*capability)] = it.value();
    }
    // Written once after the loop, so the daemon never sees a half-applied set of states.
    writeCapabilities(map);
}
