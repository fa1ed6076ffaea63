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

// How deep a configuration may nest before it is refused as malformed rather than searched.
constexpr int importMaximumDepth = 64;

// The name of the first literal credential in `value`, found under member `name`: a text held by a
// member named as a credential, a text that looks like one, or an argument that follows an option
// naming one; searched at every depth.
std::optional<QString> literalSecretWithin(
    const QString& name, const QJsonValue& value, int depth, bool* tooDeep)
{
    if (depth > importMaximumDepth) {
        *tooDeep = true;
        return std::nullopt;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (MCPSecretPolicy::isVaultReferenceValue(text))
            return std::nullopt;
        if (MCPSecretPolicy::isSecretHeaderName(name) || MCPSecretPolicy::looksLikeLiteralSecret(text))
            return name;
        if (text.contains(QStringLiteral("://")))
            return MCPSecretPolicy::firstLiteralSecretInURL(text);
        return std::nullopt;
    }
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        QStringList texts;
        for (const QJsonValue& item : items) {
            if (item.isString())
                texts.append(item.toString());
        }
        if (const auto found = MCPSecretPolicy::firstLiteralSecretInArguments(texts))
            return found;
        for (const QJsonValue& item : items) {
            if (auto found = literalSecretWithin(name, item, depth + 1, tooDeep))
                return found;
        }
        return std::nullopt;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (auto found = literalSecretWithin(it.key(), it.value(), depth + 1, tooDeep))
                return found;
        }
    }
    return std::nullopt;
}

// A Vault entry's name or a reference to one, and nothing that looks like a secret itself.
bool namesVaultEntry(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString().trimmed();
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_.:-]{0,127}")));
    return MCPSecretPolicy::isVaultReferenceValue(text)
        || (name.match(text).hasMatch() && !MCPSecretPolicy::looksLikeLiteralSecret(text));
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
    // Anything else, at any depth: a member named as a credential ("token": "..."), a value
    // that looks like one wherever it stands, an argument list's option naming one. A member
    // that names a Vault entry ("vault_token_ref": "github_token") may hold the entry's name.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("vault")) && namesVaultEntry(it.value()))
            continue;
        bool tooDeep = false;
        if (const auto name = literalSecretWithin(it.key(), it.value(), 0, &tooDeep))
            return secret(*name);
        if (tooDeep)
            return shape;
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
