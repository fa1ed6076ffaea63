/*
 * Drives RightPanelController end to end and checks what it publishes: the snapshot, the error
 * text, the change signals and the requests that left it. The tests run it without a backend, as a
 * preview, against a local test backend and against the demo backend started as a separate
 * process. In the backend tests, routes are registered first, a controller is built on a provider
 * pointing at them, and runTask or awaitResult waits for one call before the state is read. A
 * later registration for the same method and path replaces the earlier one, which is how a test
 * turns a healthy backend into a failing one between two refreshes.
 */
#include "RightPanelFixture.h"

#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "Core/RightPanel/RightPanelController.h"

#include "support/AwaitResult.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

using VorixTest::awaitResult;

namespace {

// What the panel shows for a failure: plain words, never the status or the reply body.
QString plainError(VorixL10n::Key key) { return VorixL10n::text(key); }

} // namespace

namespace {
// The controller's methods never throw, so a plain wait is enough.
void runTask(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// A JSON value as compact text, for readable comparisons.
std::string asText(const QJsonValue& value)
{
    // A QJsonDocument holds only an array or an object at its top, so a bare string or number is
    // wrapped in an array first. The value "blocked" thus becomes ["blocked"], and both sides of a
    // comparison get the same brackets.
    return QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).toStdString();
}
} // namespace

// A controller built without a provider must finish every call quietly. The state alone would not
// show this, because a loading flag that went on and off again ends as it began; the two signal
// counts of 0 rule that out.
TEST(RightPanelController, WithoutBackendNothingHappens)
{
    RightPanelController controller;
    QSignalSpy snapshots(&controller, &RightPanelController::snapshotChanged);
    QSignalSpy loading(&controller, &RightPanelController::isLoadingChanged);
    runTask(controller.refresh(false));
    runTask(controller.deleteSkill(QStringLiteral("read_file")));
    runTask(controller.setDeviceToolEnabled(QStringLiteral("d"), QStringLiteral("t"), true));
    // Without a backend the result is a plain false or an empty list, and lastError stays unset,
    // so a caller has to look at the returned value.
    EXPECT_FALSE(awaitResult(controller.submitFeedback(QStringLiteral("hi"))).value.value());
    EXPECT_TRUE(awaitResult(controller.loadFeedbackHistory()).value->isEmpty());
    EXPECT_EQ(controller.snapshot(), RightPanelSnapshot::placeholder());
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(controller.lastError(), std::nullopt);
    EXPECT_EQ(snapshots.count(), 0);
    EXPECT_EQ(loading.count(), 0);
}

TEST(RightPanelController, PreviewShowsEveryKindOfRecord)
{
    // preview() hands over a raw pointer that the test owns from here on. The controller must
    // outlive the snapshot reference taken from it on the next line.
    std::unique_ptr<RightPanelController> preview(RightPanelController::preview());
    const RightPanelSnapshot& snapshot = preview->snapshot();
    QSet<AttentionItemDisplay::InteractionType> kinds;
    for (const AttentionItemDisplay& item : snapshot.attention)
        kinds.insert(item.interactionType);
    // The set drops duplicates, so 7 counts distinct interaction types and not attention items.
    EXPECT_EQ(kinds.size(), 7);
    EXPECT_EQ(snapshot.workingMemory.size(), 4);
    EXPECT_TRUE(snapshot.workingMemory[0].taskMetadata().has_value());
    EXPECT_EQ(snapshot.dashboard.cronJobs.size(), 3);
    EXPECT_EQ(snapshot.dashboard.heartbeatEvents.size(), 4);
    EXPECT_EQ(snapshot.dashboard.nodes.size(), 2);
    EXPECT_TRUE(snapshot.usage.isAvailable);
    EXPECT_EQ(snapshot.usage.plans.size(), 2);
    EXPECT_EQ(snapshot.usage.transactions.size(), 2);
    EXPECT_TRUE(snapshot.degradedReasons.isEmpty());
}

// With the real provider against the local test backend.
namespace {

using VorixTest::BackendReply;
using VorixTest::RecordedRequest;

// Adds a healthy set of routes and a way to build controllers to the shared backend fixture. Tests
// call healthyBackend() first and then overwrite single routes with the failure they need.
class RightPanelControllerBackendTest : public RightPanelBackendTest
{
protected:
    // Small, valid answers to every read of a refresh.
    static void healthyBackend()
    {
        // The sizes in these bodies are the numbers the tests expect later: 1 working-memory item,
        // 2 skills, 1 tool, 1 device, 1 heartbeat event, 1 heartbeat task, 2 sessions, 2 cron jobs
        // and 2 attention items. Changing a body here means changing those checks too.
        answer("GET", "/api/agent/working-memory",
            R"({"items":[{"id":"w1","content":"note","pinned_at":"2026-01-01T00:00:00Z"}]})");
        answer("GET", "/api/agent/skills", R"({"skills":[{"name":"s1"},{"name":"s2"}]})");
        answer("GET", "/api/devices/tools-summary",
            R"({"tools":[{"name":"t1"}],"devices":[{"device_id":"d1"}]})");
        answer("GET", "/api/credits/balance", R"({"available":10})");
        answer("GET", "/api/credits/spending-cap", "{}");
        answer("GET", "/api/credits/config", "{}");
        answer("GET", "/api/heartbeat/summary",
            R"({"status":"quiet","events":[{"id":"e1","timestamp":"2026-01-01T00:00:00Z"}]})");
        answer("GET", "/api/heartbeat/tasks", R"({"tasks":[{"key":"k"}]})");
        answer("GET", "/api/agent/sessions/count", R"({"count":2})");
        answer("GET", "/health", R"({"status":"ok"})");
        answer("GET", "/api/cron/jobs", R"({"items":[{"job_id":"j1"},{"job_id":"j2"}]})");
        // The slash in the source id "s/1" is there to be escaped when the id becomes part of an
        // action's path. The second item has no source id at all.
        answer("GET", "/api/attention/feed",
            R"({"items":[{"feed_id":"f1","source_id":"s/1"},{"feed_id":"f2"}],"pending_count":2})");
    }

    std::unique_ptr<RightPanelController> controller(bool withRawClient = true)
    {
        // Each call makes a new controller that starts from the placeholder snapshot, so nothing
        // carries over from another one. Passing false gives it a provider without the raw client.
        return std::make_unique<RightPanelController>(
            provider(withRawClient), nullptr, RightPanelSnapshot::placeholder());
    }
};

} // namespace

TEST_F(RightPanelControllerBackendTest, RefreshBuildsTheSnapshotAndPublishesOnlyChanges)
{
    healthyBackend();
    auto panel = controller();
    // The spy is attached before the first refresh, so its count covers every publication by this
    // controller.
    QSignalSpy snapshots(panel.get(), &RightPanelController::snapshotChanged);
    runTask(panel->refresh(false));
    const RightPanelSnapshot& s = panel->snapshot();
    EXPECT_EQ(panel->lastError(), std::nullopt);
    EXPECT_FALSE(panel->isLoading());
    EXPECT_EQ(s.workingMemory.size(), 1);
    EXPECT_EQ(s.dashboard.workingMemoryCount, 1);
    EXPECT_EQ(s.skills.size(), 2);
    // This text is derived from the tools answer, which lists one tool; the heartbeat text below
    // comes from the single event in the same way.
    EXPECT_EQ(s.dashboard.toolkitStatus, "1 registered");
    EXPECT_EQ(s.dashboard.heartbeatStatus, "1 recent");
    EXPECT_EQ(s.dashboard.activeSessionCount, 2);
    EXPECT_EQ(s.dashboard.gateway->status, GatewayHealthDisplay::Status::ok);
    EXPECT_EQ(s.dashboard.nodes.size(), 1);
    EXPECT_EQ(s.dashboard.cronJobs.size(), 2);
    EXPECT_EQ(s.dashboard.heartbeatTasks.size(), 1);
    EXPECT_EQ(s.attentionPendingCount, 2);
    EXPECT_EQ(s.extras, RightPanelSnapshot::defaultExtras());
    EXPECT_TRUE(s.degradedReasons.isEmpty());
    EXPECT_EQ(backend().requests("/api/attention/feed").last().query, "limit=200");
    // One refresh reads many endpoints but publishes one finished snapshot, not one per answer.
    EXPECT_EQ(snapshots.count(), 1);

    // The measured gateway latency differs on every read; without it the same answers publish
    // nothing.
    answer("GET", "/health", "gone", 404);
    runTask(panel->refresh(true));
    // Losing the gateway reading is itself a change, so the count goes from 1 to 2. The third
    // refresh gets the same answers as the second and leaves it at 2.
    EXPECT_EQ(snapshots.count(), 2);
    runTask(panel->refresh(true));
    EXPECT_EQ(snapshots.count(), 2);

    // Optional reads that fail keep what their part showed, each listed with why; the refresh
    // reports nothing else. Never a count of 0 or an empty list in their place.
    for (const char* path : { "/api/heartbeat/summary", "/api/heartbeat/tasks",
             "/api/agent/sessions/count", "/api/cron/jobs", "/api/attention/feed" })
        answer("GET", path, "down", 500);
    // These two answers arrive but lack the member that matters, "tools" and "available". They end
    // up as degraded reasons and not in the list of refused parts, and they do not fail the
    // refresh.
    answer("GET", "/api/devices/tools-summary", R"({"devices":[]})");
    answer("GET", "/api/credits/balance", "{}");
    runTask(panel->refresh(false));
    EXPECT_EQ(panel->lastError(), std::nullopt);
    EXPECT_EQ(panel->snapshot().dashboard.cronJobs.size(), 2);
    EXPECT_NE(panel->snapshot().dashboard.heartbeat, std::nullopt);
    EXPECT_EQ(panel->snapshot().dashboard.activeSessionCount, 2);
    EXPECT_EQ(panel->snapshot().attentionPendingCount, 2);
    EXPECT_EQ(panel->snapshot().dashboard.heartbeatStatus, "1 recent");
    // Five failing paths give six refused parts, because the heartbeat summary feeds both the
    // events and the status. The list is compared with its order, so the order in which parts are
    // recorded is part of the contract.
    QList<RightPanelOptionalPart> failed;
    for (const RightPanelRefusedPart& part : panel->snapshot().refusedForSize) {
        failed << part.part;
        // True for each part here because the first refresh had already filled all of them; there
        // is earlier data to keep.
        EXPECT_TRUE(part.keepsEarlierData);
        EXPECT_EQ(part.reason, UserErrorMessage::keyed(VorixL10n::Key::errorServer));
    }
    using Part = RightPanelOptionalPart;
    EXPECT_EQ(failed,
        (QList<Part> { Part::heartbeatEvents, Part::heartbeatStatus, Part::heartbeatTasks,
            Part::activeSessionCount, Part::cronJobs, Part::attention }));
    EXPECT_EQ(panel->snapshot().degradedReasons,
        (QList<RightPanelDegradedReason> { RightPanelDegradedReason::toolsUnavailable,
            RightPanelDegradedReason::creditsUnavailable }));
}

TEST_F(RightPanelControllerBackendTest, FirstRequiredFailureInTableOrderWins)
{
    healthyBackend();
    auto panel = controller();
    runTask(panel->refresh(true));
    // A copy, not a reference, since the panel's own snapshot is changed by the failing refresh
    // below.
    const RightPanelSnapshot before = panel->snapshot();

    // The tools read fails at once, the working-memory read later: the working-memory error is
    // the one shown, and the old snapshot stays, its gateway marked as not reachable.
    BackendReply slow = BackendReply::json("wm down", 500);
    // The delay of 300 ms makes the working-memory failure arrive after the tools failure, so the
    // order of arrival and the order of the table differ.
    slow.delayMs = 300;
    backend().route("GET", "/api/agent/working-memory", slow);
    answer("GET", "/api/devices/tools-summary", "tools down", 500);
    runTask(panel->refresh(false));
    EXPECT_EQ(panel->lastError(), plainError(VorixL10n::Key::errorServer));
    EXPECT_FALSE(panel->isLoading());
    RightPanelSnapshot kept = panel->snapshot();
    ASSERT_TRUE(kept.dashboard.gateway.has_value());
    EXPECT_EQ(kept.dashboard.gateway->status, GatewayHealthDisplay::Status::offline);
    EXPECT_EQ(kept.dashboard.gateway->latencyMs, std::nullopt);
    EXPECT_TRUE(kept.isOutOfDate) << "what is kept says it may not be current";
    // The gateway and the out-of-date mark are the two permitted differences. Setting them back to
    // their earlier values lets one comparison prove that the rest of the snapshot was left alone.
    kept.dashboard.gateway = before.dashboard.gateway;
    kept.isOutOfDate = false;
    EXPECT_EQ(kept, before);

    // Puts good answers back over both failing routes, the delayed one included, so that skills is
    // the only required read that fails from here on.
    healthyBackend();
    answer("GET", "/api/agent/skills", "skills down", 503);
    runTask(panel->refresh(true));
    EXPECT_EQ(panel->lastError(),
        plainError(VorixL10n::Key::errorServer)); // a quiet refresh touches no error
    runTask(panel->refresh(false));
    EXPECT_EQ(panel->lastError(), plainError(VorixL10n::Key::errorServer));
}

TEST_F(RightPanelControllerBackendTest, ALateAnswerNeverReplacesANewerSnapshot)
{
    healthyBackend();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The handler shares ownership of the counter, so the counter lives as long as the route does.
    // fetch_add returns the value before adding: the first request sees 0 and gets "old" after 400
    // ms, the second sees 1 and gets "new" at once.
    backend().route("GET", "/api/agent/working-memory", [calls](const RecordedRequest&) {
        const bool first = calls->fetch_add(1) == 0;
        BackendReply reply = BackendReply::json(first ? R"({"items":[{"id":"old","content":""}]})"
                                                      : R"({"items":[{"id":"new","content":""}]})");
        reply.delayMs = first ? 400 : 0;
        return reply;
    });
    auto panel = controller();
    // A QCoro task starts running when it is called, so this refresh is under way while the test
    // goes on. Keeping the task lets the test wait for its end later.
    QCoro::Task<void> older = panel->refresh(true);
    // The older request is at the backend before the newer one leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls->load() == 1; }, 60000));
    runTask(panel->refresh(true));
    // The older refresh has to finish before the check. Without this wait its late answer might
    // still be on the way, and the test would pass without having tried anything.
    runTask(std::move(older));
    ASSERT_EQ(panel->snapshot().workingMemory.size(), 1);
    EXPECT_EQ(panel->snapshot().workingMemory[0].id, "new");
}

TEST_F(RightPanelControllerBackendTest, ActionsShowTheirPrefixAndKeepOptimisticRemovals)
{
    healthyBackend();
    auto panel = controller();
    runTask(panel->refresh(true));
    // The prefix route catches the action path whatever the escaped source id looks like, so the
    // exact path can be checked afterwards from the recorded requests.
    backend().routePrefix("POST", "/api/agent/guidance/inbox/",
        [](const RecordedRequest&) { return BackendReply::json("nope", 500); });
    runTask(panel->performAttentionAction(panel->snapshot().attention[0], AttentionAction::act));
    EXPECT_EQ(
        panel->lastError(), "Attention action failed: " + plainError(VorixL10n::Key::errorServer));
    ASSERT_EQ(panel->snapshot().attention.size(), 2) << "a refused answer keeps its item";
    ASSERT_TRUE(panel->snapshot().attention[0].failedActionError.has_value());
    EXPECT_EQ(panel->snapshot().attention[0].failedActionError->text(),
        plainError(VorixL10n::Key::errorServer));
    EXPECT_EQ(panel->snapshot().attentionPendingCount, 2);
    // The slash in "s/1" must travel as %2F, or the id would split into two path segments. The
    // count of 1 also shows that a refused action is not sent again.
    EXPECT_EQ(backend().requests("/api/agent/guidance/inbox/s%2F1/actions").size(), 1);

    const struct
    {
        // One row per action: how to call it, the HTTP method to make fail, and the words its
        // error must begin with. Rows written as coroutines await the call and drop whatever it
        // returns, so that they fit the Task<void> signature.
        std::function<QCoro::Task<void>(RightPanelController&)> action;
        const char* method;
        const char* prefix;
    } failures[] = {
        { [](RightPanelController& c) { return c.deleteSkill("s1"); }, "DELETE",
            "Delete skill failed: " },
        { [](RightPanelController& c) { return c.runCronJob("j1"); }, "POST",
            "Run cron job failed: " },
        { [](RightPanelController& c) { return c.setSpendingCapHardStop(true); }, "PUT",
            "Hard-stop update failed: " },
        { [](RightPanelController& c) -> QCoro::Task<void> {
             co_await c.updateWorkingMemoryContent("w1", "x");
         },
            "PATCH", "Update failed: " },
        { [](RightPanelController& c) -> QCoro::Task<void> {
             co_await c.deleteWorkingMemory("w1");
         },
            "DELETE", "Delete failed: " },
    };
    for (const auto& f : failures) {
        // Each row makes its whole method answer 409 under /api/, and these routes stay in place
        // after the loop. GET is untouched, so refreshes still work.
        backend().routePrefix(
            f.method, "/api/", [](const RecordedRequest&) { return BackendReply::json("x", 409); });
        runTask(f.action(*panel));
        EXPECT_TRUE(panel->lastErrorText().startsWith(QString::fromLatin1(f.prefix))) << f.prefix;
    }
    // A refused skill delete does not bring the skill back: s1 was removed at once, which leaves 1
    // of 2. Working memory behaves differently, as the next checks show, and its item returns.
    EXPECT_EQ(panel->snapshot().skills.size(), 1);
    ASSERT_EQ(panel->snapshot().workingMemory.size(), 1) << "a refused delete puts the item back";
    EXPECT_EQ(panel->snapshot().workingMemory[0].id, "w1");
    EXPECT_EQ(panel->snapshot().attention.size(), 2);

    // A success refreshes the whole panel and clears the error.
    backend().routePrefix(
        "DELETE", "/api/", [](const RecordedRequest&) { return BackendReply::json("{}"); });
    runTask(panel->deleteCronJob("j1"));
    EXPECT_EQ(panel->lastError(), std::nullopt);
    // The refresh after a successful action reads the skills again. The backend still lists s1, so
    // the count goes from 1 back to 2.
    EXPECT_EQ(panel->snapshot().skills.size(), 2);
    // POST still answers 409 from the loop above, so sending feedback reports false and also sets
    // the error text.
    EXPECT_TRUE(awaitResult(panel->submitFeedback("thanks")).value.value() == false);
    EXPECT_TRUE(panel->lastErrorText().startsWith("Send feedback failed: "));
}

// A failure after a language switch is told in the new language, the action and the reason.
TEST_F(RightPanelControllerBackendTest, FailuresAreToldInTheLanguageChosenLast)
{
    healthyBackend();
    auto panel = controller();
    runTask(panel->refresh(true));
    // Setting English first makes the next line a real switch, whichever language was active when
    // the test began.
    LocaleSetting::instance().setLocale(VorixLocale::enUS);
    LocaleSetting::instance().setLocale(VorixLocale::jaJP);
    // All four writing methods fail with a machine-readable detail in the body, which must not
    // reach the user; the loop below checks for that word.
    for (const char* method : { "POST", "PUT", "PATCH", "DELETE" }) {
        backend().routePrefix(method, "/api/", [](const RecordedRequest&) {
            return BackendReply::json("{\"detail\":\"handler_failed\"}", 500);
        });
    }
    using VorixL10n::Key;
    const struct
    {
        const char* name;
        std::function<QCoro::Task<void>(RightPanelController&)> action;
        // The message key for the action. Its text has a place for the reason, which is filled
        // with the translated server error.
        Key what;
    } failures[] = {
        { "attention",
            [](RightPanelController& c) {
                return c.performAttentionAction(c.snapshot().attention[0], AttentionAction::act);
            },
            Key::rightPanelFailedAttention },
        { "skill", [](RightPanelController& c) { return c.toggleSkill("s1", false); },
            Key::rightPanelFailedToggleSkill },
        { "cron", [](RightPanelController& c) { return c.runCronJob("j1"); },
            Key::rightPanelFailedRunCronJob },
        { "pin",
            [](RightPanelController& c) -> QCoro::Task<void> {
                co_await c.pinWorkingMemory("note");
            },
            Key::rightPanelFailedPin },
        { "threshold", [](RightPanelController& c) { return c.setSpendingCapAlertThreshold(5); },
            Key::rightPanelFailedThreshold },
    };
    const QString reason = VorixL10n::text(Key::errorServer, VorixLocale::jaJP);
    for (const auto& f : failures) {
        runTask(f.action(*panel));
        const QString expected
            = VorixL10n::text(f.what, VorixLocale::jaJP, { { u"reason", reason } });
        EXPECT_EQ(panel->lastErrorText(), expected) << f.name;
        // Guards the check above: if a key had the same text in both languages, a message in the
        // wrong language would pass unnoticed.
        EXPECT_NE(expected, VorixL10n::text(f.what, VorixLocale::enUS, { { u"reason", reason } }))
            << f.name;
        EXPECT_FALSE(panel->lastErrorText().contains("handler_failed")) << f.name;
    }
    // The locale setting is one object shared by the whole process. Left on Japanese, it would
    // change the texts that later tests compare with English ones.
    LocaleSetting::instance().followSystem();
}

TEST_F(RightPanelControllerBackendTest, AnAnswerSentWhileTheBackendIsAwayKeepsItemAndReply)
{
    // A backend of its own, so it can go away and come back on the same address.
    auto own = std::make_unique<VorixTest::TestBackend>();
    // Read while the backend is alive, because the second instance has to listen on the same port
    // for the panel's address to work again.
    const int port = own->port();
    // Used for both instances, since a new backend starts without the routes of the old one.
    // Heartbeat, session count and cron jobs get no route here; they are optional, so the refresh
    // still ends without an error.
    const auto serve = [](VorixTest::TestBackend& b) {
        b.route("GET", "/api/attention/feed",
            VorixTest::BackendReply::json(
                R"({"items":[{"feed_id":"f1","source_id":"s1","title":"Lunch?"},)"
                R"({"feed_id":"f2","source_id":"s2"}],"pending_count":2})"));
        b.route(
            "GET", "/api/agent/working-memory", VorixTest::BackendReply::json(R"({"items":[]})"));
        b.route("GET", "/api/agent/skills", VorixTest::BackendReply::json(R"({"skills":[]})"));
        b.route("GET", "/api/devices/tools-summary",
            VorixTest::BackendReply::json(R"({"tools":[{"name":"t1"}],"devices":[]})"));
        b.route(
            "GET", "/api/credits/balance", VorixTest::BackendReply::json(R"({"available":10})"));
        for (const char* path : { "/api/credits/spending-cap", "/api/credits/config" })
            b.route("GET", path, VorixTest::BackendReply::json("{}"));
        b.route("GET", "/health", VorixTest::BackendReply::json(R"({"status":"ok"})"));
    };
    serve(*own);
    const QUrl url = own->baseUrl();
    // Builds its own provider on this backend's address, with the client and the raw API sharing
    // one URL. The controller() helper is not used here, as it takes no address.
    RightPanelController panel(std::make_shared<GeneratedRightPanelDataProvider>(
                                   Vorix::VorixAPIClientFactory::makeClient(url, "tok"),
                                   Vorix::VorixURLSessionAPI(url, "tok")),
        nullptr, RightPanelSnapshot::placeholder());
    runTask(panel.refresh(false));
    ASSERT_EQ(panel.snapshot().attention.size(), 2);
    // Copied by value, so the item can still be answered after later refreshes have replaced the
    // list it came from.
    const AttentionItemDisplay lunch = panel.snapshot().attention[0];

    ASSERT_TRUE(panel.snapshot().dashboard.gateway.has_value());
    EXPECT_EQ(panel.snapshot().dashboard.gateway->status, GatewayHealthDisplay::Status::ok);

    // Destroying the backend stops it from listening, so the next requests find nobody at the
    // address and get no HTTP status at all.
    own.reset();
    // What the panel shows stays, marked as not current: the backend is not reachable.
    runTask(panel.refresh(true));
    ASSERT_EQ(panel.snapshot().attention.size(), 2);
    ASSERT_TRUE(panel.snapshot().dashboard.gateway.has_value());
    EXPECT_EQ(panel.snapshot().dashboard.gateway->status, GatewayHealthDisplay::Status::offline);
    EXPECT_EQ(panel.snapshot().dashboard.gateway->latencyMs, std::nullopt);
    EXPECT_TRUE(panel.snapshot().dashboard.gateway->detail.has_value());
    runTask(panel.performAttentionAction(lunch, AttentionAction::act, std::nullopt, std::nullopt,
        QStringLiteral("At one, at the usual place")));
    ASSERT_EQ(panel.snapshot().attention.size(), 2) << "the item stays";
    const AttentionItemDisplay kept = panel.snapshot().attention[0];
    EXPECT_EQ(kept.feedId, "f1") << "in its place";
    // The unsent text is kept in the reply store under the feed id, apart from the snapshot. That
    // is why it survives when a refresh rebuilds the items.
    EXPECT_EQ(panel.attentionReplies()->draft("f1"), "At one, at the usual place");
    ASSERT_TRUE(kept.failedActionError.has_value());
    EXPECT_FALSE(kept.failedActionError->isEmpty());
    EXPECT_TRUE(panel.lastErrorText().startsWith("Attention action failed: "));

    // Back again: a refresh keeps the unsent answer on its item, a new answer clears it.
    own = std::make_unique<VorixTest::TestBackend>(port);
    // The new instance needs its routes before the refresh below; without them the required reads
    // would fail.
    serve(*own);
    runTask(panel.refresh(false));
    EXPECT_EQ(panel.lastError(), std::nullopt);
    EXPECT_EQ(panel.snapshot().dashboard.gateway->status, GatewayHealthDisplay::Status::ok);
    ASSERT_EQ(panel.snapshot().attention.size(), 2);
    EXPECT_EQ(panel.attentionReplies()->draft("f1"), "At one, at the usual place");
    // The error belongs to the item that was answered; its neighbour f2 must stay free of it.
    EXPECT_EQ(panel.snapshot().attention[1].failedActionError, std::nullopt);
    own->route("POST", "/api/agent/guidance/inbox/s1/actions", VorixTest::BackendReply::json("{}"));
    // The feed shrinks to f1 alone, so the size of 1 checked below shows that the successful
    // answer was followed by a new read. As f1 is still listed, its missing error also shows that
    // the old failure was cleared.
    own->route("GET", "/api/attention/feed",
        VorixTest::BackendReply::json(R"({"items":[{"feed_id":"f1","source_id":"s1"}]})"));
    runTask(panel.performAttentionAction(panel.snapshot().attention[0], AttentionAction::act,
        std::nullopt, std::nullopt, QStringLiteral("At one")));
    EXPECT_EQ(panel.lastError(), std::nullopt);
    ASSERT_EQ(panel.snapshot().attention.size(), 1);
    EXPECT_EQ(panel.snapshot().attention[0].failedActionError, std::nullopt);
    EXPECT_FALSE(panel.attentionReplies()->isAnswering("f1"));
}

TEST_F(RightPanelControllerBackendTest, StatusChangesKeepThePlanAndRefuseUnknownStatuses)
{
    // The plan as the backend holds it, with what its reader does not model: members it has no
    // field for, a budget it cannot read, a subtask status outside the known words and a subtask
    // without a title.
    const QByteArray plan = R"({"title":"T","ordered":true,"owner":{"team":7},
         "budget":{"max_cost_usd":"lots"},"subtasks":[{"id":"a","title":"A","status":"paused","note":[1]},
         {"id":"b","title":"B","status":"blocked"},{"id":"c","status":"active"}]})";
    // The plan's bytes are placed unchanged as the metadata of task "t", so the same bytes can
    // later serve as the expected value. Item "n" is a plain note without metadata.
    const QByteArray list = R"({"items":[{"id":"t","content":"c","kind":"task","metadata":)" + plan
        + R"(},{"id":"n","content":"c","kind":"note"}]})";
    answer("GET", "/api/agent/working-memory", list.constData());
    healthyBackend();
    // Must come after healthyBackend(), which registers its own working-memory answer for this
    // path.
    answer("GET", "/api/agent/working-memory", list.constData());
    answer("PATCH", "/api/agent/working-memory/t", "{}");
    auto panel = controller();
    runTask(panel->refresh(true));
    // Status words are matched with their case: "Completed" is refused here, while "completed" is
    // accepted further down.
    runTask(panel->setWorkingMemoryStatus("t", "Completed"));
    EXPECT_EQ(panel->lastError(), "Status update failed: unknown status Completed");
    runTask(panel->setWorkingMemoryStatus("n", "nonsense"));
    // The message still names "Completed", not "nonsense": asking for a status on a note does
    // nothing at all and leaves the earlier error in place.
    EXPECT_EQ(panel->lastError(), "Status update failed: unknown status Completed");
    // The refusal happens before anything is sent, so the backend has seen no request for this
    // item yet.
    EXPECT_TRUE(backend().requests("/api/agent/working-memory/t").isEmpty());

    runTask(panel->setWorkingMemoryStatus("t", "completed"));
    const QJsonObject metadata
        = sentBody("/api/agent/working-memory/t").value("metadata").toObject();
    // Only the status changed; what the plan does not model goes back as it was read.
    QJsonObject expected = QJsonDocument::fromJson(plan).object();
    expected.insert("status", "completed");
    // Qt keeps the members of a JSON object sorted by key, so the two texts match whatever order
    // the members were written or inserted in. A difference here means a changed, added or lost
    // member.
    EXPECT_EQ(asText(metadata), asText(expected));
    const QJsonArray subtasks = metadata.value("subtasks").toArray();
    const struct
    {
        // Each row takes one detail that the reader does not model and compares it by itself, so a
        // failure names the detail that was lost. "sent" comes from the request body and "read" is
        // the value the plan started with.
        const char* what;
        QJsonValue sent;
        QJsonValue read;
    } kept[] = {
        { "members it has no field for", metadata.value("owner"), QJsonObject({ { "team", 7 } }) },
        { "a budget it cannot read", metadata.value("budget"),
            QJsonObject({ { "max_cost_usd", "lots" } }) },
        { "a subtask's own member", subtasks.at(0).toObject().value("note"), QJsonArray({ 1 }) },
        { "a subtask status it does not know", subtasks.at(1).toObject().value("status"),
            "blocked" },
        { "a subtask without a title", subtasks.at(2),
            QJsonObject({ { "id", "c" }, { "status", "active" } }) },
    };
    for (const auto& row : kept)
        EXPECT_EQ(asText(row.sent), asText(row.read)) << row.what;
}

TEST_F(RightPanelControllerBackendTest, DeviceGrantsReachTheLocalFileOnlyAfterTheBackendAccepted)
{
    healthyBackend();
    auto panel = controller();
    // Gets one entry for each call of the mirror's writer, so its size tells how often the local
    // file would have been written.
    QList<QMap<QString, bool>> written;
    std::optional<QString> localDevice = QStringLiteral("DEV-1");
    // The mirror is a pair: the first function tells which device is the local one, the second
    // receives the tool states to write. Both capture by reference, so clearing localDevice later
    // changes what the controller is told.
    panel->setToolGrantMirror({ [&] { return localDevice; },
        [&](const QMap<QString, bool>& states) { written.append(states); } });

    backend().routePrefix("PUT", "/api/devices/",
        [](const RecordedRequest&) { return BackendReply::json("no", 403); });
    runTask(panel->setDeviceToolEnabled(QStringLiteral("dev-1"), "local.fs.read", true));
    EXPECT_EQ(panel->lastError(),
        "Tool grant update failed: " + plainError(VorixL10n::Key::errorSignedOut));
    // The backend refused the grant with 403, so the local side must not show a permission that
    // was never given.
    EXPECT_TRUE(written.isEmpty());

    backend().routePrefix(
        "PUT", "/api/devices/", [](const RecordedRequest&) { return BackendReply::json("{}"); });
    runTask(panel->setDeviceToolEnabled(QStringLiteral("dev-1"), "local.fs.read", true));
    // The local id is "DEV-1" and the request says "dev-1", yet the grant is mirrored: ids are
    // compared without regard to case.
    EXPECT_EQ(written, (QList<QMap<QString, bool>> { { { "local.fs.read", true } } }));
    runTask(panel->setDeviceToolEnabled(QStringLiteral("dev-2"), "local.fs.read", false));
    localDevice.reset();
    runTask(panel->setDeviceToolEnabled(QStringLiteral("dev-1"), "local.fs.read", false));
    // Neither later call adds an entry, though the backend accepts both. The first is for another
    // device, and for the second there is no known local device.
    EXPECT_EQ(written.size(), 1);
    const qsizetype sent = backend().requests().size();
    runTask(panel->setDeviceToolEnabled(QString(), "local.fs.read", false));
    // An empty device id is dropped before a request is built, so the number of recorded requests
    // does not move.
    EXPECT_EQ(backend().requests().size(), sent);

    // Without a raw client the grant fails instead of being mirrored as if it had been made.
    auto offline = controller(false);
    offline->setToolGrantMirror({ [] { return std::optional<QString>("dev-1"); },
        [&](const QMap<QString, bool>& states) { written.append(states); } });
    runTask(offline->setDeviceToolEnabled(QStringLiteral("dev-1"), "t", true));
    EXPECT_EQ(offline->lastError(),
        "Tool grant update failed: " + plainError(VorixL10n::Key::errorUnexpected));
    // The second mirror appends to the same list, so an unchanged size of 1 covers both
    // controllers.
    EXPECT_EQ(written.size(), 1);
}

// Runs the demo backend as a real process and loads a whole panel from it, which checks its data
// against the same provider the other tests use.
TEST(RightPanelDemoBackend, AFullSnapshotLoads)
{
    // The demo backend as the run script starts it, on a port of its own.
    QTemporaryDir dir;
    // The process picks its port and reports it through this file, so the test has to wait for the
    // file before it can build the address. The temporary folder goes away with the test.
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess demo;
    demo.start(QStringLiteral(VORIX_BUILD_DIR "/bin/vorix-test-backend"),
        { QStringLiteral("--demo"), QStringLiteral("--port-file"), portFile });
    ASSERT_TRUE(demo.waitForStarted()) << "build vorix-test-backend first";
    (void)QTest::qWaitFor([&] { return QFile::exists(portFile); }, 60000);
    // The result of the wait is ignored because a missing file is caught here: opening it fails,
    // and the assertion ends the test.
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(file.readAll()));

    auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
        Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("demo.token")),
        Vorix::VorixURLSessionAPI(url, QStringLiteral("demo.token")));
    RightPanelController panel(provider, nullptr, RightPanelSnapshot::placeholder());
    runTask(panel.refresh(false));
    const RightPanelSnapshot& s = panel.snapshot();
    EXPECT_EQ(panel.lastError(), std::nullopt);
    // Lower bounds leave room for the demo to gain records. The exact counts below must be changed
    // along with its data.
    EXPECT_GE(s.workingMemory.size(), 4);
    EXPECT_GE(s.skills.size(), 3);
    EXPECT_GE(s.tools.size(), 8);
    EXPECT_TRUE(s.usage.isAvailable);
    EXPECT_FALSE(s.usage.plans.isEmpty());
    EXPECT_FALSE(s.dashboard.heartbeatEvents.isEmpty());
    EXPECT_TRUE(s.dashboard.heartbeat.has_value());
    EXPECT_FALSE(s.dashboard.heartbeatTasks.isEmpty());
    EXPECT_FALSE(s.dashboard.heartbeatPulses.isEmpty());
    EXPECT_TRUE(s.dashboard.activeSessionCount.has_value());
    EXPECT_EQ(s.dashboard.gateway->status, GatewayHealthDisplay::Status::ok);
    EXPECT_EQ(s.dashboard.nodes.size(), 2);
    EXPECT_EQ(s.dashboard.cronJobs.size(), 3);
    QSet<AttentionItemDisplay::InteractionType> kinds;
    for (const AttentionItemDisplay& item : s.attention)
        kinds.insert(item.interactionType);
    EXPECT_EQ(kinds.size(), 7);
    EXPECT_TRUE(s.degradedReasons.isEmpty());

    // The demo applies actions to its state.
    const AttentionItemDisplay first = s.attention.first();
    // The item and the count are copied before the actions run, as each successful action
    // refreshes the panel and replaces what the snapshot holds.
    const qint64 pending = s.attentionPendingCount;
    runTask(panel.performAttentionAction(first, AttentionAction::approve));
    runTask(panel.deleteSkill(QStringLiteral("Daily digest")));
    EXPECT_EQ(panel.lastError(), std::nullopt);
    // Approving one item lowers the count by exactly one, and the loop below makes sure that it
    // was this item that left.
    EXPECT_EQ(panel.snapshot().attentionPendingCount, pending - 1);
    for (const AttentionItemDisplay& item : panel.snapshot().attention)
        EXPECT_NE(item.feedId, first.feedId);
    // Checked after the refresh that follows the delete, so the skill is gone from the backend's
    // own list and not just hidden in the panel.
    EXPECT_EQ(panel.snapshot().skills.size(), 2);
    EXPECT_FALSE(awaitResult(panel.loadFeedbackHistory()).value->isEmpty());

    // Asks the process to stop and waits for it to end. If an assertion leaves the test earlier,
    // the QProcess destructor kills the process instead.
    demo.terminate();
    demo.waitForFinished();
}
