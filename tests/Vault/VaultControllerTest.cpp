// The read-only vault controller over the plain read-only provider, and the event center that
// turns pushed vault events into waiting requests.
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultController.h"
#include "Core/Vault/VaultEventCenter.h"
#include "Core/Vault/VaultManagementController.h"

#include "support/TestBackend.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// The tests share one backend object, so a test that sets its own routes resets it first.
TestBackend& vaultBackend() { return TestBackend::shared(); }

// Blocks the test body until the coroutine ends. QCoro::waitFor runs an event loop meanwhile,
// which is what lets the network replies arrive.
void runVault(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Text that does not parse as a JSON object gives an empty object rather than an error, so a
// typing slip in a test event looks like an event without fields.
QJsonObject vaultObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList auditIds(const QList<VaultAuditEntry>& entries)
{
    QStringList out;
    for (const VaultAuditEntry& entry : entries)
        out.append(entry.id);
    return out;
}

// Serves a healthy status, settings and one audit entry, enough for a refresh to succeed in full.
// Tests then replace single routes to change one answer at a time.
class VaultControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vaultBackend().reset();
        vaultBackend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
        vaultBackend().route(
            "GET", "/api/vault/settings", BackendReply::json(R"({"mode":"strict"})"));
        vaultBackend().route(
            "GET", "/api/vault/audit/me", BackendReply::json(R"({"events":[{"id":"e1"}]})"));
        controller = std::make_unique<VaultController>(std::make_shared<LiveVaultProvider>(
            Vorix::VorixURLSessionAPI(vaultBackend().baseUrl())));
    }

    std::unique_ptr<VaultController> controller;
};

} // namespace

TEST_F(VaultControllerTest, RefreshPublishesInOrderAndKeepsWhatCameBeforeAFailure)
{
    QSignalSpy loading(controller.get(), &VaultController::isLoadingChanged);
    runVault(controller->refresh());
    EXPECT_EQ(controller->health()->status, "ok");
    // The service sends the level under "mode"; the provider hands it on as redactionLevel.
    EXPECT_EQ(controller->settings()->redactionLevel, "strict");
    EXPECT_EQ(auditIds(controller->auditEntries()), QStringList { "e1" });
    EXPECT_EQ(controller->lastError(), std::nullopt);
    EXPECT_FALSE(controller->isLoading());
    // One change when the refresh starts and one when it ends. A third would mean the flag
    // flickered between the single reads.
    EXPECT_EQ(loading.count(), 2);

    // The settings read fails after the health read succeeded: health is new, the rest stays.
    vaultBackend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"busy"})"));
    vaultBackend().route("GET", "/api/vault/settings", BackendReply::json("down", 503));
    // An empty list would clear the entries if it were published. That e1 is still there below
    // shows the settings failure kept this answer out.
    vaultBackend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"events":[]})"));
    runVault(controller->refresh());
    EXPECT_EQ(controller->health()->status, "busy");
    EXPECT_EQ(controller->settings()->redactionLevel, "strict");
    EXPECT_EQ(auditIds(controller->auditEntries()), QStringList { "e1" });
    // Plain words, never the status or the body the service sent.
    EXPECT_EQ(controller->lastError(), VorixL10n::text(VorixL10n::Key::errorServer));
    EXPECT_FALSE(controller->isLoading());
}

TEST_F(VaultControllerTest, UnreachableKeyServiceIsANoticeNotAFailure)
{
    // The unreachable flag alone sets the notice. Unlike the 503 in the test before, it does not
    // stop the refresh, so settings and audit entries are still published.
    vaultBackend().route("GET", "/api/vault/health",
        BackendReply::json(R"({"status":"degraded","kms":{"reachable":false}})"));
    runVault(controller->refresh());
    EXPECT_EQ(controller->lastError(), VorixL10n::text(VorixL10n::Key::vaultDegraded));
    EXPECT_EQ(controller->settings()->redactionLevel, "strict");
    EXPECT_EQ(controller->auditEntries().size(), 1);
    EXPECT_FALSE(controller->isLoading());

    // An answer with neither a status nor a kms part counts as healthy, and the next refresh
    // clears the earlier notice.
    vaultBackend().route("GET", "/api/vault/health", BackendReply::json(R"({"ok":true})"));
    runVault(controller->refresh());
    EXPECT_EQ(controller->lastError(), std::nullopt);
}

TEST_F(VaultControllerTest, ReadOnlyProviderTakesTheAuditListFromEventsThenAudit)
{
    // The first case has both lists, and "events" wins over "items". In the second, "events" holds
    // only a string and yields no entry, so "audit" is read instead: a1 is kept, the entry without
    // an id is dropped, and a2 is found under "event_id". The third has only "items", which this
    // provider does not read, so the list ends up empty.
    const struct
    {
        const char* body;
        QStringList ids;
    } cases[] = {
        { R"({"items":[{"id":"i1"}],"events":[{"id":"e1"}]})", { "e1" } },
        { R"({"events":["x"],"audit":[{"id":"a1"},{"action":"no id"},{"event_id":"a2"}]})",
            { "a1", "a2" } },
        { R"({"items":[{"id":"i1"}]})", {} },
    };
    for (const auto& c : cases) {
        vaultBackend().route("GET", "/api/vault/audit/me", BackendReply::json(c.body));
        runVault(controller->refresh());
        EXPECT_EQ(auditIds(controller->auditEntries()), c.ids) << c.body;
    }
}

TEST(VaultControllerWithoutProvider, KeepsItsValuesAndNeverLoads)
{
    std::unique_ptr<VaultController> preview(VaultController::preview());
    QSignalSpy loading(preview.get(), &VaultController::isLoadingChanged);
    runVault(preview->refresh());
    runVault(preview->refresh());
    // Without a provider refresh returns before it touches the loading flag, so two calls give no
    // signal and the sample values below stay as they were.
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(
        preview->health(), (VaultHealthSummary { QStringLiteral("ok"), 0, std::nullopt, true }));
    EXPECT_EQ(preview->settings(), (VaultSettingsSummary { QStringLiteral("strict"), true }));
    ASSERT_EQ(preview->auditEntries().size(), 1);
    EXPECT_EQ(preview->auditEntries().at(0),
        (VaultAuditEntry { QStringLiteral("evt1"), QStringLiteral("credential.read"),
            QStringLiteral("cred-x"), std::nullopt, std::nullopt }));

    // A controller built directly on a null provider has no sample values either, so its health
    // stays unset rather than becoming a default summary.
    VaultController empty(nullptr);
    runVault(empty.refresh());
    EXPECT_FALSE(empty.health().has_value());
    EXPECT_FALSE(empty.isLoading());
}

TEST(VaultEventCenter, QueuesVaultEventsAndRefusesEverythingElse)
{
    vaultBackend().reset();
    vaultBackend().route("POST", "/api/vault/dispense/authorize", BackendReply::json("{}"));
    auto controller = std::make_unique<VaultManagementController>(
        std::make_shared<LiveVaultManagementProvider>(
            Vorix::VorixURLSessionAPI(vaultBackend().baseUrl())),
        std::nullopt, std::nullopt);
    const QDateTime now
        = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);
    VaultEventCenter center(controller.get());
    // The events carry no time, so the prompt's issue time comes from this clock. Pinning it
    // allows the comparison of the whole prompt below.
    center.setClock([now] { return now; });

    // Each object breaks one of the conditions for a vault event: the type must be "vault_event"
    // and "event_id" must be a string that is not empty. The number 7 is refused, not turned into
    // text.
    const char* refused[] = {
        R"({})",
        R"({"type":"other","event_id":"x"})",
        R"({"event_id":"x"})",
        R"({"type":"vault_event"})",
        R"({"type":"vault_event","event_id":7})",
        R"({"type":"vault_event","event_id":""})",
    };
    for (const char* json : refused)
        EXPECT_FALSE(center.handle(vaultObject(json))) << json;
    EXPECT_TRUE(controller->pendingDispenses().isEmpty());

    EXPECT_TRUE(center.handle(vaultObject(R"({"type":"vault_event","event_id":"v1"})")));
    EXPECT_TRUE(center.handle(
        vaultObject(R"({"type":"vault_event","event_id":"v2","kind":"credential_request"})")));
    ASSERT_EQ(controller->pendingDispenses().size(), 2);
    // With no "kind" in the event the target tool falls back to "authorization_request". For v2
    // the kind that was sent takes its place.
    VaultDispensePrompt expected { QStringLiteral("v1") };
    expected.targetTool = QStringLiteral("authorization_request");
    expected.issuedAt = now;
    EXPECT_EQ(controller->pendingDispenses().at(0), expected);
    EXPECT_EQ(controller->pendingDispenses().at(1).targetTool, "credential_request");

    // A waiting or decided id is accepted and adds nothing.
    QCoro::waitFor(
        controller->authorizeDispense(QStringLiteral("v2"), QStringLiteral("deny"), std::nullopt));
    // v1 still waits and v2 was just denied. Both events return true, yet the queue stays at one
    // entry, so the same event may arrive twice without asking the user again.
    EXPECT_TRUE(center.handle(vaultObject(R"({"type":"vault_event","event_id":"v1"})")));
    EXPECT_TRUE(center.handle(vaultObject(R"({"type":"vault_event","event_id":"v2"})")));
    ASSERT_EQ(controller->pendingDispenses().size(), 1);
    EXPECT_EQ(controller->pendingDispenses().at(0).id, "v1");

    // The center does not keep its controller alive.
    controller.reset();
    EXPECT_EQ(center.controller(), nullptr);
    // With the controller gone there is no queue to add to, but a well-formed event still returns
    // true. The result therefore tells whether the event was recognised, not whether a prompt was
    // queued.
    EXPECT_TRUE(center.handle(vaultObject(R"({"type":"vault_event","event_id":"v3"})")));
}
