#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Keeps secrets of MCP servers in the Vault. A value that carries a credential must be exactly one
// "${vault:name}" reference, optionally after one scheme word ("Bearer ${vault:github}"), which
// the backend resolves at connect time; a literal value would otherwise be stored and shown in
// clear with the server's configuration. A value carries a credential when its name says so:
// a header or environment variable (Authorization, Cookie, *token*, *secret*, *password*,
// *api key*), a command-line option ("--api-key=...", "--token ...", "-p ...",
// "Authorization: ..."), a header set on a command line ("-H 'X-Custom: ...'") unless it is a plain
// one of HTTP (Accept, Content-Type...), a URL query item of such a name, and any user info of a
// URL.
namespace MCPSecretPolicy {

bool isSecretHeaderName(const QString& name);
bool isSecretEnvironmentName(const QString& name);
// Whether a credential value may be stored: blank, or exactly one Vault reference, optionally
// after one scheme word. "Bearer ghp_x ${vault:x}" and "${vault:a}${vault:b}" are refused.
bool isVaultReferenceValue(const QString& value);
// Whether a value is a credential by its look alone, whatever holds it: a bearer or basic
// credential written out, or a key in the shape a common service issues ("sk-...", "ghp_...",
// "xoxb-...", a JSON web token...). A Vault reference never is.
bool looksLikeLiteralSecret(const QString& value);

// The first header, then environment variable, that holds a literal secret; nothing when all
// credentials are Vault references (or empty).
std::optional<QString> firstLiteralSecret(
    const QMap<QString, QString>& env, const QMap<QString, QString>& headers);
// The first command-line argument that holds a literal secret, named by its option ("--token"),
// header name, query item name or URL; nothing when none does.
std::optional<QString> firstLiteralSecretInArguments(const QStringList& args);
// The URL's query item that holds a literal secret, named by the item's name, or its user info,
// named by the URL's scheme and host; nothing when none does.
std::optional<QString> firstLiteralSecretInURL(const QString& url);

} // namespace MCPSecretPolicy
