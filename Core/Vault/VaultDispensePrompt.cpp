/*
 * Reads a request of the agent from the backend's JSON and tells when its time is over. A missing
 * or mistyped member stays empty or takes its default; only the id decides whether there is a
 * request at all.
 */
#include "VaultDispensePrompt.h"

#include "Core/Vault/VaultJsonReading.h"

QString toRaw(VaultDispensePromptKind kind)
{
    return kind == VaultDispensePromptKind::mint ? QStringLiteral("mint")
                                                 : QStringLiteral("dispense");
}

std::optional<VaultDispensePromptKind> vaultDispensePromptKindFromRaw(const QString& raw)
{
    if (raw == u"dispense")
        return VaultDispensePromptKind::dispense;
    if (raw == u"mint")
        return VaultDispensePromptKind::mint;
    return std::nullopt;
}

std::optional<VaultDispensePrompt> VaultDispensePrompt::fromJSONObject(const QJsonObject& object)
{
    using namespace VaultJsonReading;
    if (object.isEmpty())
        return std::nullopt;
    const std::optional<QString> id = text(object, "auth_id");
    if (!id || id->isEmpty())
        return std::nullopt;
    VaultDispensePrompt prompt;
    prompt.id = *id;
    // A missing kind is an empty optional, which equals no text, so it becomes a dispense just as
    // an unknown kind does.
    prompt.kind = text(object, "kind") == QStringLiteral("mint")
        ? VaultDispensePromptKind::mint
        : VaultDispensePromptKind::dispense;
    prompt.service = text(object, "service");
    prompt.username = text(object, "username");
    prompt.targetTool = text(object, "target_tool");
    prompt.targetOrigin = text(object, "target_origin");
    prompt.reason = text(object, "reason");
    prompt.policyProfile = text(object, "policy_profile");
    prompt.issuedAt = instant(object, "issued_at");
    prompt.expiresAt = instant(object, "expires_at");
    return prompt;
}

bool VaultDispensePrompt::isExpired(const QDateTime& now) const
{
    // The expiry instant itself counts as expired: with an expiry of 12:00:00, a request is open
    // at 11:59:59 and expired at 12:00:00.
    return expiresAt && *expiresAt <= now;
}
