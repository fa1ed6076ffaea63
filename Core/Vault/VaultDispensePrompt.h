#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the agent asks for: to use a stored credential, or to have the backend create one.
enum class VaultDispensePromptKind { dispense, mint };

QString toRaw(VaultDispensePromptKind kind);
// Exactly "dispense" or "mint", case-sensitively; any other text has no kind.
std::optional<VaultDispensePromptKind> vaultDispensePromptKindFromRaw(const QString& raw);

// One request of the agent that waits for the user's decision. `id` is the backend's
// authorisation id ("auth_id"), under which the decision is posted; it is never empty.
struct VaultDispensePrompt
{
    QString id;
    VaultDispensePromptKind kind = VaultDispensePromptKind::dispense;
    std::optional<QString> service;
    std::optional<QString> username;
    std::optional<QString> targetTool;
    std::optional<QString> targetOrigin;
    std::optional<QString> reason;
    std::optional<QString> policyProfile;
    std::optional<QDateTime> issuedAt;
    std::optional<QDateTime> expiresAt;

    bool operator==(const VaultDispensePrompt&) const = default;

    // Nothing for an empty object or one without a non-empty "auth_id" text. Only the exact text
    // "mint" makes a mint request; anything else asks for a dispense.
    static std::optional<VaultDispensePrompt> fromJSONObject(const QJsonObject& object);

    // Past its expiry time at `now` (a request without one never expires on the client).
    bool isExpired(const QDateTime& now) const;
};
