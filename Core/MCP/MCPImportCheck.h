#pragma once

#include <QString>

#include <optional>

class QJsonObject;

// What is wrong with a pasted MCP configuration, found before anything is sent. A document is
// sent only when its server list has the shape the import understands, every remote server's URL
// passes the same rule as the edit sheet (https, or http to this machine), and every credential
// in it is a Vault reference.
struct MCPImportProblem
{
    enum class Kind {
        // A "mcpServers" (or "servers") list that is not an object, or an entry that is not
        // a server object.
        shape,
        insecureURL,
        literalSecret,
    };
    Kind kind;
    // The entry's name, or the list's own name for a list of the wrong shape.
    QString server;
    // For literalSecret: the header, variable, argument or query item that holds it.
    QString name;

    bool operator==(const MCPImportProblem&) const = default;
};

namespace MCPImportCheck {

// The first problem of `document`, in the order of its entries; nothing when it may be sent.
std::optional<MCPImportProblem> firstProblem(const QJsonObject& document);

} // namespace MCPImportCheck
