/*
 * Tests the vault management controller against scripted answers: loading, enrolment, revocation,
 * the queue of waiting decisions and its poller. Calls go through the live provider to a shared
 * backend, and the tests check what the controller then publishes and, in places, which requests
 * the backend recorded. The run overloads drive a coroutine to its end, so most cases read as
 * plain steps. Time comes from a clock owned by the fixture, and the poller's waits from a sleeper
 * that its test sets, so expiry and polling need no real waiting.
 */
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"

#include "Support/VorixError.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using VorixTest::awaitResult;
using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Hands back the result of the finished task. The task's type picks the overload, so calls with
// and without a result look the same.
bool run(QCoro::Task<bool> task) { return *awaitResult(std::move(task)).value; }

// Keeps the order of the list, so a comparison of ids also checks the order of the queue.
QStringList ids(const QList<VaultDispensePrompt>& prompts)
{
    QStringList out;
    for (const VaultDispensePrompt& prompt : prompts)
        out.append(prompt.id);
    return out;
}

QStringList ids(const QList<VaultCredential>& credentials)
{
    QStringList out;
    for (const VaultCredential& credential : credentials)
        out.append(credential.id);
    return out;
}

// Answers the reads of a refresh with one audit entry and one credential, c1, so a test can tell
// an emptied list from one that was left alone.
class VaultManagementControllerTest : public ::testing::Test
{
protected:
    // Also called inside a test to start a case afresh, so it replaces both the routes and the
    // controller. It does not put the clock back.
    void SetUp() override
    {
        backend().reset();
        backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
        backend().route("GET", "/api/vault/settings", BackendReply::json(R"({"mode":"strict"})"));
        backend().route(
            "GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[{"id":"e1"}]})"));
        backend().route("GET", "/api/vault/credentials",
            BackendReply::json(R"([{"id":"c1","service":"s","username":"u"}])"));
        controller = std::make_unique<VaultManagementController>(
            std::make_shared<LiveVaultManagementProvider>(
                Vorix::VorixURLSessionAPI(backend().baseUrl())),
            std::nullopt, std::nullopt);
        // Reads the member at each call, so a test moves time forward just by assigning to clock.
        controller->setClock([this] { return clock; });
    }
    static TestBackend& backend() { return TestBackend::shared(); }
    // Takes the text of a JSON array and wraps it in the object form that the pending list arrives
    // in.
    void pending(const QByteArray& items)
    {
        backend().route(
            "GET", "/api/vault/dispense/pending", BackendReply::json("{\"items\":" + items + "}"));
    }

    // Declared before the controller and therefore destroyed after it, as the controller's clock
    // callback reads this member.
    QDateTime clock = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);
    std::unique_ptr<VaultManagementController> controller;
};

} // namespace

TEST_F(VaultManagementControllerTest, RefreshPublishesWhatWasReadBeforeAFailure)
{
    run(controller->refresh());
    EXPECT_EQ(controller->health()->status, "ok");
    EXPECT_EQ(ids(controller->credentials()), QStringList { "c1" });
    EXPECT_EQ(controller->lastError(), std::nullopt);

    struct Case
    {
        const char* failing;
        bool healthUpdated;
        bool auditUpdated;
        bool credentialsUpdated;
    };
    // Health is read first, so its failure leaves all three parts old. When the credentials fail,
    // health and audit are already published and only the old credential list stays.
    const Case cases[] = {
        { "/api/vault/health", false, false, false },
        { "/api/vault/credentials", true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Gives the case a new controller with a full load behind it. Otherwise the second case
        // would start with what the first one left.
        SetUp();
        run(controller->refresh());
        backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"new"})"));
        backend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
        backend().route("GET", "/api/vault/credentials", BackendReply::json(R"([])"));
        // A later route for the same path replaces the earlier one, so just this one of the three
        // new answers turns into a failure.
        backend().route("GET", c.failing, BackendReply::json("boom", 500));
        run(controller->refresh());
        EXPECT_EQ(controller->health()->status == "new", c.healthUpdated);
        EXPECT_EQ(controller->auditEntries().isEmpty(), c.auditUpdated);
        EXPECT_EQ(controller->credentials().isEmpty(), c.credentialsUpdated);
        EXPECT_EQ(controller->lastError(), VorixL10n::text(VorixL10n::Key::errorServer))
            << "a failed load is told in plain words";
        EXPECT_FALSE(controller->isLoading());
    }
}

TEST_F(VaultManagementControllerTest, UnreachableKeyServiceShowsTheDegradedNotice)
{
    // No status is sent here; the unreachable flag is enough for the notice. The audit entry below
    // shows that the load went on after it.
    backend().route(
        "GET", "/api/vault/health", BackendReply::json(R"({"kms":{"reachable":false}})"));
    run(controller->refresh());
    EXPECT_EQ(controller->lastError(), VorixL10n::text(VorixL10n::Key::vaultDegraded));
    EXPECT_EQ(controller->auditEntries().size(), 1);
    backend().route("GET", "/api/vault/health", BackendReply::json(R"({"ok":true})"));
    run(controller->refresh());
    EXPECT_EQ(controller->lastError(), std::nullopt);
}

TEST_F(VaultManagementControllerTest, EnrolmentSortsUndatedLastAndNeverShowsThePassword)
{
    // The service lists the later date first, so the order expected below can only come from
    // sorting.
    backend().route("GET", "/api/vault/credentials", BackendReply::json(R"([
        {"id":"late","service":"s","username":"u","created_at":"2026-03-01T00:00:00Z"},
        {"id":"early","service":"s","username":"u","created_at":"2026-01-01T00:00:00Z"}])"));
    run(controller->refresh());
    // The new credential has no creation date and therefore sorts behind both dated ones. It joins
    // the list from this answer, without another refresh.
    backend().route("POST", "/api/vault/credentials",
        BackendReply::json(R"({"id":"new","service":"s","username":"u"})"));
    EXPECT_TRUE(run(controller->enroll(QStringLiteral("s"), QStringLiteral("u"),
        QStringLiteral("pw"), std::nullopt, std::nullopt)));
    EXPECT_EQ(ids(controller->credentials()), (QStringList { "early", "late", "new" }));

    // The refusal repeats the password in its detail text, which must not reach the error text on
    // screen.
    backend().route("POST", "/api/vault/credentials",
        BackendReply::json(R"({"detail":"weak password hunter2"})", 422));
    EXPECT_FALSE(run(controller->enroll(QStringLiteral("s"), QStringLiteral("u"),
        QStringLiteral("hunter2"), std::nullopt, std::nullopt)));
    EXPECT_FALSE(controller->lastErrorText().contains("hunter2"));
    EXPECT_EQ(controller->lastErrorText(), VorixL10n::text(VorixL10n::Key::errorRejected));
    // The refused enrolment adds no row: still the two loaded credentials and the one enrolled
    // before.
    EXPECT_EQ(controller->credentials().size(), 3);
}

// Where a backend echoes the request in its answer, whatever the escaping, the password reaches
// neither the banner nor the log; every vault action shows the plain reason only.
TEST_F(VaultManagementControllerTest, AFailedVaultActionShowsThePlainReasonAndNoEchoedSecret)
{
    run(controller->refresh());
    // The password mixes a quote, a backslash, a space, a non-ASCII letter and signs that URL
    // encoding changes, so the escaped forms below differ from one another. Its leading run of
    // letters and digits is the same in all of them, which is why one search for that part finds
    // any leaked form.
    const QString password = QStringLiteral("Tr0ub4dor\"Zq\\x \u00e9/+%");
    QStringList logged;
    // qInstallMessageHandler takes a plain function, so the lambda cannot capture the list. This
    // static pointer leads it there instead.
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    // The request's own body echoed under "input", as a validation layer does, and the password
    // as other writers escape it: every non-ASCII character and "/" escaped, percent-encoded,
    // form-encoded, the quote as \u0022, as a Python repr and as HTML.
    backend().route("POST", "/api/vault/credentials", [](const VorixTest::RecordedRequest& request) {
        return BackendReply::json(R"({"detail":[{"msg":"weak","input":)" + request.body
                + R"(}],"a":"Tr0ub4dor\"Zq\\x \u00e9\/+%","b":"Tr0ub4dor%22Zq%5Cx%20%C3%A9%2F%2B%25",)"
                + R"("c":"Tr0ub4dor%22Zq%5cx%20%c3%a9%2f%2b%25","d":"Tr0ub4dor%22Zq%5Cx+%C3%A9%2F%2B%25",)"
                + R"("e":"Tr0ub4dor\u0022Zq\\x \u00e9\/+%","f":"'Tr0ub4dor\"Zq\\\\x \\xe9/+%'",)"
                + R"("g":"Tr0ub4dor&quot;Zq\\x &eacute;/+%"})",
            422);
    });
    EXPECT_FALSE(run(controller->enroll(
        QStringLiteral("s"), QStringLiteral("u"), password, std::nullopt, std::nullopt)));
    const QString shown = controller->lastErrorText();
    EXPECT_EQ(shown, VorixL10n::text(VorixL10n::Key::errorRejected));
    // Put back before the ASSERT below can leave the test early, since the handler writes to a
    // list that ends with this body.
    qInstallMessageHandler(previous);
    ASSERT_FALSE(logged.isEmpty()) << "the technical text is kept for diagnostics";
    // Each line logged during the enrolment must carry the status code but not the password, so an
    // unrelated message would fail here as well.
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(QStringLiteral("Tr0ub4dor"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("422"))) << line.toStdString();
    }

    // Revoke and a dispense decision read the same way: no status, no body.
    backend().routePrefix("DELETE", "/api/vault/credentials/", [](const VorixTest::RecordedRequest&) {
        return BackendReply::json(R"({"detail":"internal trace id 42"})", 500);
    });
    EXPECT_FALSE(run(controller->revoke(QStringLiteral("c1"))));
    EXPECT_EQ(controller->lastErrorText(), VorixL10n::text(VorixL10n::Key::errorServer));
    // 409 reads as rejected just like the 422 above, while the 500 before it gave the server
    // wording.
    backend().route("POST", "/api/vault/dispense/authorize",
        BackendReply::json(R"({"detail":"echo auth_id a1"})", 409));
    EXPECT_FALSE(run(controller->authorizeDispense(QStringLiteral("a1"), QStringLiteral("deny"), std::nullopt)));
    EXPECT_EQ(controller->lastErrorText(), VorixL10n::text(VorixL10n::Key::errorRejected));
}

TEST_F(VaultManagementControllerTest, RevokeRemovesTheRowOnlyOnSuccess)
{
    run(controller->refresh());
    backend().routePrefix("DELETE", "/api/vault/credentials/",
        [](const VorixTest::RecordedRequest&) { return BackendReply::json("{}"); });
    // The backend accepts this id, so the call succeeds, but no row carries it and c1 stays.
    EXPECT_TRUE(run(controller->revoke(QStringLiteral("unknown"))));
    EXPECT_EQ(controller->credentials().size(), 1);
    EXPECT_TRUE(run(controller->revoke(QStringLiteral("c1"))));
    EXPECT_TRUE(controller->credentials().isEmpty());
}

TEST_F(VaultManagementControllerTest, DecisionQueueKeepsOrderAndResolvedIdsStayAway)
{
    // p2 is listed twice and must be queued once. The clock stands at 12:00, so the request that
    // ran out at 11:59 is not queued at all.
    pending(R"([{"auth_id":"p1"},{"auth_id":"p2"},{"auth_id":"p2"},
        {"auth_id":"old","expires_at":"2026-06-01T11:59:00Z"}])");
    QSignalSpy changes(controller.get(), &VaultManagementController::pendingDispensesChanged);
    run(controller->pollOnce());
    EXPECT_EQ(ids(controller->pendingDispenses()), (QStringList { "p1", "p2" }));
    run(controller->pollOnce());
    EXPECT_EQ(changes.count(), 1) << "an unchanged poll publishes nothing";

    // A failed decision goes back to the end and becomes dismissable.
    backend().route("POST", "/api/vault/dispense/authorize", BackendReply::json("{}", 503));
    EXPECT_FALSE(run(controller->authorizeDispense(
        QStringLiteral("p1"), QStringLiteral("allow_once"), std::nullopt)));
    EXPECT_EQ(ids(controller->pendingDispenses()), (QStringList { "p2", "p1" }));
    // Only the request whose decision failed may be put away. p2 has not been tried yet and still
    // needs an answer.
    EXPECT_TRUE(controller->canDismiss(controller->pendingDispenses().at(1)));
    EXPECT_FALSE(controller->canDismiss(controller->pendingDispenses().at(0)));

    backend().route("POST", "/api/vault/dispense/authorize", BackendReply::json("{}"));
    EXPECT_TRUE(
        run(controller->authorizeDispense(QStringLiteral("p2"), QStringLiteral("deny"), 600)));
    // An id that was not in the queue can be decided as well. It is remembered as resolved.
    EXPECT_TRUE(run(controller->authorizeDispense(
        QStringLiteral("never-listed"), QStringLiteral("deny"), std::nullopt)));
    controller->dismissPrompt(QStringLiteral("p1"));
    // The service still lists p1 and p2 here, so only the remembered ids keep them from coming
    // back.
    run(controller->pollOnce());
    EXPECT_TRUE(controller->pendingDispenses().isEmpty()) << "decided and dismissed ids stay away";
    EXPECT_TRUE(controller->resolvedAuthIDs().contains("never-listed"));

    // A request that expires while it waits leaves at the next poll, even a failing one.
    pending(R"([{"auth_id":"soon","expires_at":"2026-06-01T12:01:00Z"}])");
    run(controller->pollOnce());
    EXPECT_EQ(ids(controller->pendingDispenses()), QStringList { "soon" });
    // Moves the time to 12:02, one minute past the expiry. The prompt stays in the queue until the
    // next poll, but may already be dismissed although no decision on it has failed.
    clock = clock.addSecs(120);
    EXPECT_TRUE(controller->canDismiss(controller->pendingDispenses().at(0)));
    backend().route("GET", "/api/vault/dispense/pending", BackendReply::json("{}", 500));
    run(controller->pollOnce());
    EXPECT_TRUE(controller->pendingDispenses().isEmpty());
    EXPECT_EQ(controller->lastError(), std::nullopt) << "poll failures stay silent";
}

TEST_F(VaultManagementControllerTest, PollerWaitsAtLeastTheMinimumAndStopsWhenCancelled)
{
    pending("[]");
    const Vorix::CancelToken cancel;
    QList<std::chrono::milliseconds> waits;
    // Takes the place of the real wait: it notes the delay and returns at once. The third call
    // cancels the token and then throws, which ends the poller. It refers to locals of this test,
    // so it must not be called after the body ends.
    controller->setSleeper(
        [&](std::chrono::milliseconds delay, Vorix::CancelToken token) -> QCoro::Task<void> {
            waits.append(delay);
            if (waits.size() == 3)
                cancel.cancel();
            token.throwIfCancelled();
            co_return;
        });
    run(controller->runPendingDispensePoller(std::chrono::milliseconds(100), cancel));
    EXPECT_EQ(waits.size(), 3);
    // The 100 ms asked for are below the minimum, so the minimum is used.
    EXPECT_EQ(waits.value(0), VaultManagementController::minimumPollInterval);
    // Three polls for three waits means each poll comes before its wait, and none follows the
    // cancelled one.
    EXPECT_EQ(backend().requests("/api/vault/dispense/pending").size(), 3);
}

TEST(VaultManagementControllerPreview, SampleContentWithoutBackend)
{
    std::unique_ptr<VaultManagementController> preview(VaultManagementController::preview());
    EXPECT_EQ(preview->scopeSlotLabel(), "A");
    EXPECT_EQ(preview->scopeBaseURLLabel(), "127.0.0.1:8787");
    ASSERT_EQ(preview->credentials().size(), 1);
    EXPECT_FALSE(preview->credentials().at(0).isRotationDueSoon());
    // The preview has no backend to enrol with, so the call reports failure instead of adding a
    // row.
    EXPECT_FALSE(run(preview->enroll(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("p"),
        std::nullopt, std::nullopt)));
    // This token is not cancelled by anyone, so the poller has to return on its own when there is
    // no provider; otherwise the test would hang.
    run(preview->runPendingDispensePoller(std::chrono::milliseconds(0), {}));
    EXPECT_TRUE(preview->pendingDispenses().isEmpty());

    // A missing or blank address gives no label. A URL is trimmed and cut down to its host,
    // without scheme and path, and text that has no host is shown as it is.
    const struct
    {
        std::optional<QString> base;
        std::optional<QString> label;
    } labels[] = {
        { std::nullopt, std::nullopt },
        { QStringLiteral("  "), std::nullopt },
        { QStringLiteral(" https://api.example.com/v1 "), QStringLiteral("api.example.com") },
        { QStringLiteral("not a url"), QStringLiteral("not a url") },
    };
    for (const auto& c : labels) {
        VaultManagementController controller(nullptr, c.base, QStringLiteral(" b "));
        EXPECT_EQ(controller.scopeBaseURLLabel(), c.label);
        // The slot is trimmed and put in upper case, so " b " becomes "B".
        EXPECT_EQ(controller.scopeSlotLabel(), "B");
    }
}

// A credential's revocation asked for again while the first is on its way (a second view of the
// vault, or any caller before its control turned busy) sends nothing more: one DELETE reaches the
// backend, and the row goes once it is answered.
TEST_F(VaultManagementControllerTest, ASecondRevokeWhileTheFirstIsOnItsWaySendsNothing)
{
    run(controller->refresh());
    backend().routePrefix("DELETE", "/api/vault/credentials/",
        [](const VorixTest::RecordedRequest&) { return BackendReply::json("{}"); });
    // Keeps the first DELETE unanswered until it is released, so the second call is sure to fall
    // while the first is still open.
    backend().hold("DELETE", "/api/vault/credentials/c1", 1);
    // A QCoro task starts running when it is called, so the request goes out although nothing
    // waits for the result yet.
    QCoro::Task<bool> first = controller->revoke(QStringLiteral("c1"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend().held("DELETE", "/api/vault/credentials/c1") == 1; }, 60000));
    EXPECT_TRUE(controller->isRevoking(QStringLiteral("c1")));
    // The second call returns true while the first is still unanswered, so true here does not mean
    // that the row is already gone.
    EXPECT_TRUE(run(controller->revoke(QStringLiteral("c1"))));
    backend().release("DELETE", "/api/vault/credentials/c1");
    // A task can only be moved. Waiting for it also makes sure the answer was handled before the
    // row is checked.
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_EQ(backend().requests("/api/vault/credentials/c1").size(), 1);
    EXPECT_TRUE(controller->credentials().isEmpty());
}
