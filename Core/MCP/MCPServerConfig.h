#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The transports the backend can reach an MCP server through. Records keep the raw text: a value
// outside these three is carried unchanged.
namespace MCPTransport {
inline constexpr char16_t stdio[] = u"stdio";
inline constexpr char16_t streamableHTTP[] = u"streamable_http";
inline constexpr char16_t httpSSE[] = u"http_sse";
} // namespace MCPTransport

// The connection state the backend last saw for one server.
struct MCPLiveState
{
    enum class State { connected, disconnected, disabled, unknown };

    State state = State::unknown;
    qint64 toolCount = 0;

    // Exactly the four raw texts, case-sensitive; anything else gives nothing.
    static std::optional<State> stateFromRaw(QStringView raw);
    static QString toRaw(State state);

    bool operator==(const MCPLiveState&) const = default;
};

// One MCP tool server the backend runs for the user. The client only keeps its configuration;
// `env` and `headers` may hold "${vault:name}" placeholders that the backend resolves at connect
// time, so a secret itself never needs to pass through the client. Identity: `serverID`.
struct MCPServerConfig
{
    QString serverID;
    QString displayName;
    QString transport;
    QString commandOrURL;
    QStringList args;
    QMap<QString, QString> env;
    QMap<QString, QString> headers;
    std::optional<QString> vaultTokenRef;
    std::optional<QString> safetyLevelOverride;
    bool enabled = true;
    std::optional<QString> notes;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    MCPLiveState liveState;

    // Reads a backend configuration object. Members of the wrong JSON kind count as absent;
    // nothing when one of the four identifying members is missing.
    static std::optional<MCPServerConfig> fromJSONObject(const QJsonObject& object);

    // The body of a create or update: every field the user controls, never the backend's dates
    // or live state; the three optional texts only when present.
    QJsonObject requestBody() const;

    // A ready-made configuration for the Figma desktop application's MCP program.
    static const MCPServerConfig& figmaDesktop();

    bool operator==(const MCPServerConfig&) const = default;
};
