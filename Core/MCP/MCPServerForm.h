#pragma once

#include "Core/MCP/MCPServerConfig.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the MCP server edit sheet holds while the user types: free text for the lists and maps,
// turned into an MCPServerConfig on save. A plain value, so its rules are tested without widgets.
// Editing keeps what the form does not show (the Vault token reference) from the configuration it
// started from.
struct MCPServerForm
{
    // Why a save was refused; `subject` names the offending header, variable, argument or query
    // item.
    struct Problem
    {
        enum class Kind {
            invalidServerID,
            displayNameRequired,
            commandRequired,
            urlRequired,
            urlNotSecure,
            literalSecret,
        };
        Kind kind;
        QString subject;

        bool operator==(const Problem&) const = default;
    };

    QString serverID;
    QString displayName;
    QString transport = QString::fromUtf16(MCPTransport::stdio);
    QString commandOrURL;
    QString argsText;
    QString envText;
    QString headersText;
    bool enabled = true;
    QString safetyLevelOverride; // empty: the default level
    QString notes;
    // The configuration being edited; none for a new server.
    std::optional<MCPServerConfig> original;

    static MCPServerForm forNewServer();
    static MCPServerForm editing(const MCPServerConfig& config);

    bool isEditing() const { return original.has_value(); }
    bool isStdio() const { return transport == QStringView(MCPTransport::stdio); }

    // The first rule the fields break, in the order the user reads the form.
    std::optional<Problem> validate() const;
    // The configuration to hand on, or nothing when validate() finds a problem.
    std::optional<MCPServerConfig> buildConfig() const;

    // Splits at every line break (CR LF counts once) and drops empty pieces.
    static QStringList splitLines(const QString& text);
    // "KEY<separator>VALUE" lines into a map; lines without a key or separator are skipped and a
    // later key wins. Header values are trimmed of blanks, environment values are kept as typed.
    static QMap<QString, QString> parseKeyValues(
        const QString& text, QChar separator, bool trimValue);
    // The map as sorted "key<separator>value" lines.
    static QString keyValueLines(const QMap<QString, QString>& map, const QString& separator);
    static bool isValidServerID(const QString& serverID);
    // Plain "http://" is allowed only to this machine: the host as typed must be 127.0.0.1,
    // localhost or [::1], and the URL as the network stack parses it must name the same host
    // with no user info, so "http://localhost:1@example.com/" is refused.
    static bool passesLoopbackRule(const QString& url);
    // A remote server's URL: https, or plain http by passesLoopbackRule.
    static bool passesURLRule(const QString& url);

    bool operator==(const MCPServerForm&) const = default;
};
