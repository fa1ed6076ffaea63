#include "Core/MCP/MCPImportCheck.h"

#include "Core/MCP/MCPSecretPolicy.h"
#include "Core/MCP/MCPServerForm.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using Kind = MCPImportProblem::Kind;

// An object whose members are all texts, as a map; nothing for any other shape. An absent
// member counts as empty.
std::optional<QMap<QString, QString>> textMembers(const QJsonObject& entry, const QString& name)
{
    const QJsonValue value = entry.value(name);
    if (value.isUndefined() || value.isNull())
        return QMap<QString, QString>();
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

std::optional<QStringList> textItems(const QJsonObject& entry, const QString& name)
{
    const QJsonValue value = entry.value(name);
    if (value.isUndefined() || value.isNull())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList items;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        items.append(item.toString());
    }
    return items;
}

std::optional<QString> optionalText(const QJsonObject& entry, const QString& name, bool* wrong)
{
    const QJsonValue value = entry.value(name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        *wrong = true;
    return value.toString();
}

std::optional<MCPImportProblem> checkEntry(const QString& server, const QJsonValue& value)
{
    const MCPImportProblem shape { Kind::shape, server, {} };
    if (!value.isObject())
        return shape;
    const QJsonObject entry = value.toObject();
    bool wrong = false;
    const std::optional<QString> url = optionalText(entry, QStringLiteral("url"), &wrong);
    const std::optional<QString> command = optionalText(entry, QStringLiteral("command"), &wrong);
    const auto args = textItems(entry, QStringLiteral("args"));
    const auto env = textMembers(entry, QStringLiteral("env"));
    const auto headers = textMembers(entry, QStringLiteral("headers"));
    // An entry without a URL or command is the backend's to judge: it reports it as failed.
    if (wrong || !args || !env || !headers)
        return shape;

    const auto secret = [&](const QString& name) {
        return MCPImportProblem { Kind::literalSecret, server, name };
    };
    if (url) {
        if (!MCPServerForm::passesURLRule(url->trimmed()))
            return MCPImportProblem { Kind::insecureURL, server, {} };
        if (const auto name = MCPSecretPolicy::firstLiteralSecretInURL(*url))
            return secret(*name);
    }
    if (const auto name = MCPSecretPolicy::firstLiteralSecret(*env, *headers))
        return secret(*name);
    QStringList commandLine;
    if (command)
        commandLine
            = command->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).mid(1);
    if (const auto name = MCPSecretPolicy::firstLiteralSecretInArguments(commandLine + *args))
        return secret(*name);
    // A credential given as a member of its own ("token": "..."), beside the usual ones. The
    // token reference member names a Vault entry, not a secret.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.value().isString() && !it.key().startsWith(QStringLiteral("vault"))
            && MCPSecretPolicy::isSecretHeaderName(it.key())
            && !MCPSecretPolicy::isVaultReferenceValue(it.value().toString()))
            return secret(it.key());
    }
    return std::nullopt;
}

} // namespace

namespace MCPImportCheck {

std::optional<MCPImportProblem> firstProblem(const QJsonObject& document)
{
    // A document with neither list is the backend's to judge: it imports nothing from it.
    for (const QString& list : { QStringLiteral("mcpServers"), QStringLiteral("servers") }) {
        const QJsonValue servers = document.value(list);
        if (servers.isUndefined())
            continue;
        if (!servers.isObject())
            return MCPImportProblem { Kind::shape, list, {} };
        const QJsonObject entries = servers.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (auto problem = checkEntry(it.key(), it.value()))
                return problem;
        }
    }
    return std::nullopt;
}

} // namespace MCPImportCheck
