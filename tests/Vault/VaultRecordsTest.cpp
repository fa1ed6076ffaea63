/*
 * Feeds small JSON texts to the readers of credentials, dispense prompts, audit entries, health
 * and settings, and pins which members are required, which fall back to a default and which are
 * dropped for a wrong type or format. Credentials, prompts and audit entries come back as
 * optionals, empty when a required member is unusable; health and settings come back as plain
 * values filled with defaults. Two helpers turn literals into the QJsonObject to read and the
 * QDateTime to compare with, and no state passes from one test to the next.
 */
#include "Core/Vault/VaultAuditEntry.h"
#include "Core/Vault/VaultCredential.h"
#include "Core/Vault/VaultDispensePrompt.h"
#include "Core/Vault/VaultHealthSummary.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or whose root is not an object, silently becomes an empty object, so a
// typo in a case behaves like {} instead of failing here.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// The zone comes from the text: without the trailing Z, Qt would read the literal as local time
// and the comparisons would depend on the machine.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

} // namespace

// A non-string id or a missing username rejects the whole credential, yet an empty id passes. A
// null status becomes "active" while an empty one is kept, and an unreadable created_at costs only
// the date: it needs the T between date and time.
TEST(VaultCredentialReader, TakesOnlyTypedMembers)
{
    struct Case
    {
        const char* json;
        bool accepted;
        QString id;
        QString status;
        std::optional<QString> notes;
        bool hasCreatedAt;
    };
    // Members left out of a row are value-initialised, so the rejected rows stop at false: the
    // loop never compares the rest for them.
    const Case cases[] = {
        { R"({})", false },
        { R"({"id":42,"service":"s","username":"u"})", false },
        { R"({"id":"a","service":"s"})", false },
        { R"({"id":"","service":"s","username":"u"})", true, "", "active", std::nullopt, false },
        { R"({"id":"a","service":"s","username":"u","status":null})", true, "a", "active" },
        { R"({"id":"a","service":"s","username":"u","status":""})", true, "a", "" },
        { R"({"id":"a","service":"s","username":"u","notes":""})", true, "a", "active", "" },
        { R"({"id":"a","service":"s","username":"u","created_at":"2026-01-02T03:04:05Z"})", true,
            "a", "active", std::nullopt, true },
        { R"({"id":"a","service":"s","username":"u","created_at":"2026-01-02T03:04:05.123+02:00"})",
            true, "a", "active", std::nullopt, true },
        { R"({"id":"a","service":"s","username":"u","created_at":"2026-01-02"})", true, "a",
            "active", std::nullopt, false },
        { R"({"id":"a","service":"s","username":"u","created_at":"2026-01-02 03:04:05Z"})", true,
            "a", "active", std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<VaultCredential> credential
            = VaultCredential::fromJSONObject(object(c.json));
        ASSERT_EQ(credential.has_value(), c.accepted);
        // The assertion above has already settled that the rejection was expected; there is
        // nothing to dereference.
        if (!credential)
            continue;
        EXPECT_EQ(credential->id, c.id);
        EXPECT_EQ(credential->status, c.status);
        EXPECT_EQ(credential->notes, c.notes);
        EXPECT_EQ(credential->createdAt.has_value(), c.hasCreatedAt);
    }
    const auto withMs = VaultCredential::fromJSONObject(object(
        R"({"id":"a","service":"s","username":"u","created_at":"2026-01-02T03:04:05.123+02:00"})"));
    // 03:04:05.123 at +02:00 is 01:04:05.123 in UTC. QDateTime compares instants, so this checks
    // the offset and the milliseconds, not the zone the reader keeps.
    EXPECT_EQ(withMs->createdAt, utc("2026-01-02T01:04:05.123Z"));
}

TEST(VaultCredentialReader, RotationDueSoonWithinSevenDays)
{
    const QDateTime now = utc("2026-06-10T12:00:00Z");
    VaultCredential credential;
    // No rotation date is set yet, and that must not count as due.
    EXPECT_FALSE(credential.isRotationDueSoon(now));
    // A date already past (-1) counts as soon. The rows stay a day clear of the limit on both
    // sides, so the result at exactly seven days is not fixed here.
    const struct
    {
        int days;
        bool soon;
    } cases[] = { { -1, true }, { 6, true }, { 8, false } };
    for (const auto& c : cases) {
        credential.rotationDueAt = now.addDays(c.days);
        EXPECT_EQ(credential.isRotationDueSoon(now), c.soon) << c.days;
    }
}

TEST(VaultDispensePromptReader, NeedsAnAuthIDAndReadsOnlyExactMint)
{
    EXPECT_FALSE(VaultDispensePrompt::fromJSONObject(object(R"({"auth_id":""})")));
    EXPECT_FALSE(VaultDispensePrompt::fromJSONObject(object(R"({"kind":"mint"})")));
    const auto bare = VaultDispensePrompt::fromJSONObject(object(R"({"auth_id":"x"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (VaultDispensePrompt { QStringLiteral("x") }));

    // The kinds are raw JSON tokens with their own quotes, so that the bare 3 can test a kind that
    // is not a string. Case and trailing blanks matter: only the exact "mint" is a mint, and the
    // rest settle on dispense.
    const struct
    {
        const char* kind;
        VaultDispensePromptKind expected;
    } kinds[] = { { R"("mint")", VaultDispensePromptKind::mint },
        { R"("MINT")", VaultDispensePromptKind::dispense },
        { R"("mint ")", VaultDispensePromptKind::dispense },
        { "3", VaultDispensePromptKind::dispense } };
    for (const auto& c : kinds) {
        const QByteArray json = QByteArray(R"({"auth_id":"x","kind":)") + c.kind + "}";
        EXPECT_EQ(VaultDispensePrompt::fromJSONObject(object(json.constData()))->kind, c.expected)
            << c.kind;
    }
    // The bare conversion reports an unknown spelling as nullopt; falling back to dispense is what
    // the reader adds.
    EXPECT_EQ(vaultDispensePromptKindFromRaw(QStringLiteral("Mint")), std::nullopt);

    const auto full = VaultDispensePrompt::fromJSONObject(object(
        R"({"auth_id":"x","service":"s","username":"u","target_tool":"t","target_origin":"o",
            "reason":"r","policy_profile":"p","issued_at":"2026-01-01T00:00:00Z",
            "expires_at":"2026-01-01T00:05:00Z"})"));
    EXPECT_EQ(full->policyProfile, QStringLiteral("p"));
    // The end is inclusive: a prompt expiring at 00:05:00 is expired at that very second and still
    // valid one second earlier.
    EXPECT_TRUE(full->isExpired(utc("2026-01-01T00:05:00Z")));
    EXPECT_FALSE(full->isExpired(utc("2026-01-01T00:04:59Z")));
}

TEST(VaultAuditEntryReader, AlternativeKeysInOrder)
{
    const auto minimal = VaultAuditEntry::fromJSONObject(
        object(R"({"id":"e1","event":"credential.read","resource_id":"c1"})"));
    EXPECT_EQ(*minimal,
        (VaultAuditEntry {
            "e1", "credential.read", QStringLiteral("c1"), std::nullopt, std::nullopt }));
    // A key of the wrong type counts as absent: the number in event_id is passed over and id is
    // used.
    EXPECT_EQ(VaultAuditEntry::fromJSONObject(object(R"({"event_id":7,"id":"e2"})"))->id, "e2");
    EXPECT_FALSE(VaultAuditEntry::fromJSONObject(object(R"({"action":"x"})")));
    // Only the id is required; a missing action is replaced by the single character U+2014.
    EXPECT_EQ(
        VaultAuditEntry::fromJSONObject(object(R"({"id":"e"})"))->action, QString(QChar(0x2014)));
    // With both spellings present, event_id wins over id, action over event, credential_id over
    // resource_id and actor over actor_id.
    const auto preferred = VaultAuditEntry::fromJSONObject(object(
        R"({"event_id":"a","id":"b","action":"x","event":"y","credential_id":"c","resource_id":"d",
            "actor":"me","actor_id":"id","created_at":"2026-01-01T00:00:00.5Z"})"));
    EXPECT_EQ(*preferred,
        (VaultAuditEntry { "a", "x", QStringLiteral("c"), QStringLiteral("me"),
            utc("2026-01-01T00:00:00.500Z") }));
    EXPECT_FALSE(VaultAuditEntry::fromJSONObject(object(R"({"id":"e","created_at":"2026-01-01"})"))
                     ->createdAt);
}

TEST(VaultHealthAndSettingsReaders, DefaultsAndFallbacks)
{
    // The kms object's reachable decides first, even against ok. Without it ok decides, and with
    // neither the service counts as reachable, so a kms that is a string reads as true.
    const struct
    {
        const char* json;
        bool kmsReachable;
    } kms[] = {
        { R"({"kms":{"reachable":false},"ok":true})", false },
        { R"({"kms":{},"ok":false})", false },
        { R"({"kms":"down"})", true },
        { R"({})", true },
    };
    for (const auto& c : kms)
        EXPECT_EQ(VaultHealthSummary::fromJSONObject(object(c.json)).kmsReachable, c.kmsReachable)
            << c.json;
    EXPECT_EQ(VaultHealthSummary::fromJSONObject(object("{}")), VaultHealthSummary {});
    // A count sent as a string is not converted; it falls back to 0.
    EXPECT_EQ(
        VaultHealthSummary::fromJSONObject(object(R"({"pending_dispenses":"3"})")).pendingDispenses,
        0);
    EXPECT_EQ(
        VaultHealthSummary::fromJSONObject(object(R"({"pending_dispenses":3,"status":"ok"})")),
        (VaultHealthSummary { "ok", 3, std::nullopt, true }));

    EXPECT_EQ(VaultSettingsSummary::fromJSONObject(object(R"({"mode":"strict"})")),
        (VaultSettingsSummary { "strict", true }));
    // mode stands in whenever redaction_level is not a string, not just when it is missing. With
    // neither, the level is "standard", as the next check shows.
    EXPECT_EQ(VaultSettingsSummary::fromJSONObject(object(R"({"redaction_level":3,"mode":"m"})"))
                  .redactionLevel,
        "m");
    EXPECT_EQ(VaultSettingsSummary::fromJSONObject(object(R"({"audit_enabled":false})")),
        (VaultSettingsSummary { "standard", false }));
}
