#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Keeps secrets of MCP servers in the Vault. A header or environment variable whose name says it
// carries a credential (Authorization, Cookie, *token*, *secret*, *password*, *api key*) must hold
// a "${vault:name}" reference, which the backend resolves at connect time; a literal value would
// otherwise be stored and shown in clear with the server's configuration.
namespace MCPSecretPolicy {

bool isSecretHeaderName(const QString& name);
bool isSecretEnvironmentName(const QString& name);
// Whether a value refers to the Vault ("${vault:" followed by a name and "}").
bool holdsVaultReference(const QString& value);

// The first header, then environment variable, that holds a literal secret; nothing when all
// credentials are Vault references (or empty).
std::optional<QString> firstLiteralSecret(
    const QMap<QString, QString>& env, const QMap<QString, QString>& headers);

} // namespace MCPSecretPolicy
