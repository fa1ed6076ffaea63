#include "MCPServerConfig.h"

#include "API/RawJsonReading.h"
#include "Core/RightPanel/RightPanelJsonReading.h"

#include <QJsonArray>

namespace {

const QString kServerID = QStringLiteral("server_id");
const QString kDisplayName = QStringLiteral("display_name");
const QString kTransport = QStringLiteral("transport");
const QString kCommandOrURL = QStringLiteral("command_or_url");
const QString kArgs = QStringLiteral("args");
const QString kEnv = QStringLiteral("env");
const QString kHeaders = QStringLiteral("headers");
const QString kVaultTokenRef = QStringLiteral("vault_token_ref");
const QString kSafetyLevelOverride = QStringLiteral("safety_level_override");
const QString kEnabled = QStringLiteral("enabled");
const QString kNotes = QStringLiteral("notes");

// An object whose values are all strings; one value of another kind empties the whole map.
QMap<QString, QString> stringMap(const QJsonValue& value)
{
    QMap<QString, QString> result;
    if (!value.isObject())
        return result;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

QJsonObject toObject(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

MCPLiveState liveStateFrom(const QJsonValue& value)
{
    MCPLiveState live;
    if (!value.isObject())
        return live;
    const QJsonObject object = value.toObject();
    if (const auto raw = RawJsonReading::text(object, QStringLiteral("state")))
        live.state = MCPLiveState::stateFromRaw(*raw).value_or(MCPLiveState::State::unknown);
    live.toolCount = RawJsonReading::integer(object, QStringLiteral("tool_count")).value_or(0);
    return live;
}

} // namespace

std::optional<MCPLiveState::State> MCPLiveState::stateFromRaw(QStringView raw)
{
    if (raw == u"connected")
        return State::connected;
    if (raw == u"disconnected")
        return State::disconnected;
    if (raw == u"disabled")
        return State::disabled;
    if (raw == u"unknown")
        return State::unknown;
    return std::nullopt;
}

QString MCPLiveState::toRaw(State state)
{
    switch (state) {
    case State::connected:
        return QStringLiteral("connected");
    case State::disconnected:
        return QStringLiteral("disconnected");
    case State::disabled:
        return QStringLiteral("disabled");
    case State::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<MCPServerConfig> MCPServerConfig::fromJSONObject(const QJsonObject& object)
{
    MCPServerConfig config;
    const auto serverID = RawJsonReading::text(object, kServerID);
    if (!serverID)
        return std::nullopt;
    const auto displayName = RawJsonReading::text(object, kDisplayName);
    if (!displayName)
        return std::nullopt;
    const auto transport = RawJsonReading::text(object, kTransport);
    if (!transport)
        return std::nullopt;
    const auto commandOrURL = RawJsonReading::text(object, kCommandOrURL);
    if (!commandOrURL)
        return std::nullopt;
    config.serverID = *serverID;
    config.displayName = *displayName;
    config.transport = *transport;
    config.commandOrURL = *commandOrURL;
    config.liveState = liveStateFrom(object.value(QStringLiteral("live_state")));
    config.args = RightPanelJsonReading::textList(object, kArgs).value_or(QStringList());
    config.env = stringMap(object.value(kEnv));
    config.headers = stringMap(object.value(kHeaders));
    config.vaultTokenRef = RawJsonReading::text(object, kVaultTokenRef);
    config.safetyLevelOverride = RawJsonReading::text(object, kSafetyLevelOverride);
    const QJsonValue enabled = object.value(kEnabled);
    config.enabled = enabled.isBool() ? enabled.toBool() : true;
    config.notes = RawJsonReading::text(object, kNotes);
    config.createdAt = RawJsonReading::timestamp(object, QStringLiteral("created_at"));
    config.updatedAt = RawJsonReading::timestamp(object, QStringLiteral("updated_at"));
    return config;
}

QJsonObject MCPServerConfig::requestBody() const
{
    QJsonObject body {
        { kServerID, serverID },
        { kDisplayName, displayName },
        { kTransport, transport },
        { kCommandOrURL, commandOrURL },
        { kArgs, QJsonArray::fromStringList(args) },
        { kEnv, toObject(env) },
        { kHeaders, toObject(headers) },
        { kEnabled, enabled },
    };
    if (vaultTokenRef)
        body.insert(kVaultTokenRef, *vaultTokenRef);
    if (safetyLevelOverride)
        body.insert(kSafetyLevelOverride, *safetyLevelOverride);
    if (notes)
        body.insert(kNotes, *notes);
    return body;
}

const MCPServerConfig& MCPServerConfig::figmaDesktop()
{
    static const MCPServerConfig config = [] {
        MCPServerConfig c;
        c.serverID = QStringLiteral("figma_desktop");
        c.displayName = QStringLiteral("Figma Desktop");
        c.transport = QString::fromUtf16(MCPTransport::stdio);
        c.commandOrURL = QStringLiteral("/Applications/Figma.app/Contents/MacOS/figma-mcp");
        return c;
    }();
    return config;
}
