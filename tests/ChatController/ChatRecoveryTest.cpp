// The chat controller with the real clients while the loopback backend goes away and comes back
// on the same address: a failed launch recovers by itself, a stream the backend accepted never
// grows the back-off, and what arrived meanwhile is all shown once.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Support/BackendReachability.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"
#include "support/TextPrinters.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using VorixTest::BackendReply;
using VorixTest::ChatBackendRoutes;
using VorixTest::RecordedRequest;
using VorixTest::StreamChunk;
using VorixTest::TestBackend;

QString iso(int minute, int second)
{
    return QDateTime(QDate(2026, 2, 2), QTime(8, minute, second), Qt::UTC).toString(Qt::ISODate);
}

// A controller with the application's clients for the backend on this port of the loopback
// address, which may go away and come back there.
std::unique_ptr<ChatController> controllerOn(int port, const QString& pendingRoot)
{
    const QUrl url(QString("http://127.0.0.1:%1").arg(port));
    const Vorix::VorixURLSessionAPI raw(url, QStringLiteral("token"));
    auto controller = std::make_unique<ChatController>(
        ChatController::backendServices(
            raw, Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("token"))),
        ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, pendingRoot);
    controller->setTimings({ 50, 100, 800 });
    return controller;
}

class ChatRecovery : public ::testing::Test
{
protected:
    ChatBackendRoutes routes { ChatBackendRoutes::Options { false, 400, 5, false } };
    std::unique_ptr<TestBackend> backend = std::make_unique<TestBackend>();
    const int port = backend->port();
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;

    void SetUp() override
    {
        routes.addSession(QJsonObject { { "id", "s1" }, { "title", "Trip" }, { "type", "topic" },
            { "status", "active" }, { "created_at", iso(0, 0) }, { "updated_at", iso(0, 0) },
            { "message_count", 0 }, { "round_count", 0 } });
        routes.install(*backend);
    }

    void addMessages(int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            routes.addMessage("s1",
                QJsonObject { { "id", QString("msg_%1").arg(i) }, { "session_id", "s1" },
                    { "role", i % 2 ? "assistant" : "user" }, { "content", QString("m%1").arg(i) },
                    { "created_at", iso(i / 60, i % 60) } });
    }

    void makeController() { controller = controllerOn(port, dir.path()); }

    void stopBackend() { backend.reset(); }
    void restartBackend()
    {
        backend = std::make_unique<TestBackend>(port);
        routes.install(*backend);
    }

    TranscriptStore& active() { return *controller->activeTranscript(); }
    QStringList ids()
    {
        QStringList result;
        for (const ChatMessageDisplay& m : active().messages())
            result.append(m.id);
        return result;
    }

    void TearDown() override { controller.reset(); }

    void failedRenameThenReconnect(bool catchUpFailsFirst);
};

} // namespace

TEST_F(ChatRecovery, ALaunchWhileTheBackendIsAwayRecoversWhenItReturns)
{
    addMessages(0, 6);
    stopBackend();
    makeController();
    QCoro::waitFor(controller->loadAtLaunch());
    EXPECT_FALSE(controller->didLoadAtLaunch());
    ASSERT_TRUE(active().lastError().has_value()) << "the failure is shown, not an empty list";
    EXPECT_FALSE(active().isLoading());

    restartBackend();
    QTRY_VERIFY_WITH_TIMEOUT(controller->didLoadAtLaunch(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(ids().size(), 6, 60000);
    EXPECT_EQ(active().lastError(), std::nullopt) << "a later load clears the launch's error";
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), std::optional<QString>("s1"));
}

TEST_F(ChatRecovery, AfterTheBackendReturnsEveryMessageFromMeanwhileIsShownOnce)
{
    addMessages(0, 20);
    makeController();
    QCoro::waitFor(controller->loadAtLaunch());
    ASSERT_TRUE(controller->didLoadAtLaunch());
    QTRY_VERIFY_WITH_TIMEOUT(!ids().isEmpty(), 60000);
    ASSERT_TRUE(ids().contains("msg_19"));

    stopBackend();
    addMessages(20, 45);
    restartBackend();
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains("msg_64"), 60000);
    const QStringList shown = ids();
    EXPECT_EQ(QSet<QString>(shown.cbegin(), shown.cend()).size(), shown.size()) << "none twice";
    const qsizetype from = shown.indexOf("msg_19");
    ASSERT_GE(from, 0);
    QStringList expected;
    for (int i = 19; i < 65; ++i)
        expected.append(QString("msg_%1").arg(i));
    EXPECT_EQ(shown.mid(from), expected);
}

TEST_F(ChatRecovery, AnAcceptedStreamThatBreaksStartsTheBackOffAgain)
{
    makeController();
    QList<int> delays;
    QObject::connect(controller.get(), &ChatController::liveEventsReconnectScheduled,
        [&](int ms) { delays.append(ms); });
    // Refused first: the wait doubles.
    backend->route("GET", "/api/agent/sessions/events/stream",
        BackendReply::json("{\"detail\":\"busy\"}", 503));
    QCoro::waitFor(controller->loadAtLaunch());
    QTRY_VERIFY_WITH_TIMEOUT(delays.size() >= 3, 60000);
    EXPECT_EQ(delays.mid(0, 3), QList<int>({ 100, 200, 400 }));
    // Then accepted, quiet, and cut: each one was a working connection.
    backend->route("GET", "/api/agent/sessions/events/stream", [](const RecordedRequest&) {
        BackendReply reply = BackendReply::eventStream(QList<StreamChunk> { { ": hello\n\n", 0 } });
        reply.dropAfterChunks = true;
        return reply;
    });
    const qsizetype before = delays.size();
    QTRY_VERIFY_WITH_TIMEOUT(delays.size() >= before + 4, 60000);
    // The first wait after the switch may still be a refused connect's.
    for (qsizetype i = before + 1; i < delays.size(); ++i)
        EXPECT_EQ(delays[i], 100) << i;
}

TEST_F(ChatRecovery, AReplyThatFailedWhileTheBackendWasAwayIsNoLongerReportedOnceItAnswers)
{
    addMessages(0, 4);
    makeController();
    QCoro::waitFor(controller->loadAtLaunch());
    ASSERT_TRUE(controller->didLoadAtLaunch());
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains("msg_3"), 60000);

    stopBackend();
    QCoro::waitFor(controller->send(QStringLiteral("are you there?"), {}, QString("s1")));
    QTRY_VERIFY_WITH_TIMEOUT(active().lastError().has_value(), 60000);
    const auto hasFailureNotice = [&] {
        const QList<ChatMessageDisplay>& messages = active().messages();
        return !messages.isEmpty() && messages.last().role == ChatRole::system;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasFailureNotice(), 60000);

    restartBackend();
    QTRY_VERIFY_WITH_TIMEOUT(!active().lastError().has_value(), 60000);
    EXPECT_TRUE(hasFailureNotice()) << "the failed reply keeps its own notice in the transcript";
}

// A failed action stays reported until the user's next action, whatever the live events'
// reconnects meanwhile: the stream is lost while the backend is away (it ends every few hundred
// milliseconds, and the backend's going ends it too), and each reconnect catches up with a page
// that either finds the backend back or fails first and succeeds once it is.
void ChatRecovery::failedRenameThenReconnect(bool catchUpFailsFirst)
{
    addMessages(0, 4);
    makeController();
    QCoro::waitFor(controller->loadAtLaunch());
    ASSERT_TRUE(controller->didLoadAtLaunch());

    // A refusal is reported (a lost connection alone is not, for an action).
    backend->route(
        "PATCH", "/api/agent/sessions/s1", BackendReply::json("{\"detail\":\"try later\"}", 503));
    QCoro::waitFor(controller->renameSession(QString("s1"), QStringLiteral("Lisbon")));
    ASSERT_TRUE(active().lastError().has_value());
    const QString renameFailure = *active().lastError();

    stopBackend();
    addMessages(4, 1);
    if (catchUpFailsFirst) {
        // A reconnect's catch-up found no backend: its failure is what is shown meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(
            active().lastError().has_value() && *active().lastError() != renameFailure, 60000);
    }
    restartBackend();
    // A reconnect's catch-up has run once the message from meanwhile is in.
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains("msg_4"), 60000);
    EXPECT_EQ(active().lastError(), std::optional<QString>(renameFailure))
        << "the rename did not happen: its failure stays until the next action";

    // The user's next action ends it, a send that fails too: its failure is shown, and goes
    // once a later catch-up answers, leaving nothing.
    backend->route(
        "POST", "/api/agent/message-stream", BackendReply::json("{\"detail\":\"busy\"}", 503));
    QCoro::waitFor(controller->send(QStringLiteral("still there?"), {}, QString("s1")));
    QTRY_VERIFY_WITH_TIMEOUT(
        active().lastError().has_value() && *active().lastError() != renameFailure, 60000);
    const QString sendFailure = *active().lastError();
    QTRY_VERIFY_WITH_TIMEOUT(active().lastError() != std::optional<QString>(sendFailure), 60000);
    EXPECT_EQ(active().lastError(), std::nullopt);
}

TEST_F(ChatRecovery, AFailedActionStaysReportedAfterAReconnect)
{
    failedRenameThenReconnect(false);
}

TEST_F(ChatRecovery, AFailedActionStaysReportedAfterACatchUpThatFailedFirst)
{
    failedRenameThenReconnect(true);
}

// The application was killed while replies streamed, with follow-ups queued behind them in the
// session open last and in another one: after the restart no reply of theirs runs, so each
// queue goes out at once, oldest first, and a message sent as soon as the window is back queues
// behind them. The backend receives them in that order, each once.
TEST_F(ChatRecovery, QueuesRestoredAfterACrashGoOutAtOnceInTheirOrder)
{
    routes.addSession(QJsonObject { { "id", "s2" }, { "title", "Budget" }, { "type", "topic" },
        { "status", "active" }, { "created_at", iso(0, 0) }, { "updated_at", iso(0, 0) },
        { "message_count", 0 }, { "round_count", 0 } });
    addMessages(0, 2);
    const QDateTime queuedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    {
        // What the killed run left on disk.
        PendingMessageStore left(dir.path());
        left.setQueue("s1",
            { QueuedFollowUp { "first", {}, queuedAt },
                QueuedFollowUp { "second", {}, queuedAt.addSecs(1) } });
        left.setQueue("s2", { QueuedFollowUp { "for budget", {}, queuedAt } });
    }
    makeController();
    QCoro::waitFor(controller->loadAtLaunch());
    ASSERT_TRUE(controller->didLoadAtLaunch());
    ASSERT_EQ(controller->sessionListStore()->selectedSessionID(), std::optional<QString>("s1"));
    QCoro::waitFor(controller->send(QStringLiteral("typed later"), {}, QString("s1")));

    const auto sent = [&](const QString& sessionID) {
        QStringList texts;
        for (const RecordedRequest& request : backend->requests("/api/agent/message-stream")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value("session_id").toString() == sessionID)
                texts.append(body.value("message").toString());
        }
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sent("s1").size(), 3, 60000);
    EXPECT_EQ(sent("s1"), QStringList({ "first", "second", "typed later" }));
    QTRY_COMPARE_WITH_TIMEOUT(sent("s2"), QStringList({ "for budget" }), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->composerStore()->isAnySessionStreaming(), 60000);
    QTest::qWait(200);
    EXPECT_EQ(backend->requests("/api/agent/message-stream").size(), 4) << "each once";
    EXPECT_TRUE(controller->composerStore()->queuedFollowUps().isEmpty());
    EXPECT_TRUE(controller->pendingStore()->snapshot("s1").queue.isEmpty());
    EXPECT_TRUE(controller->pendingStore()->snapshot("s2").queue.isEmpty());
}

// After an outage longer than the back-off, the live events connect again as soon as the backend
// answers any request (the controller asks it every few moments while it is away), not when the
// back-off's wait ends; the failure shown meanwhile goes with it.
TEST_F(ChatRecovery, LiveEventsReconnectAsSoonAsTheBackendAnswersAgain)
{
    using Reachability = Vorix::BackendReachability;
    addMessages(0, 4);
    makeController();
    // A back-off far longer than the test: only an early wake reconnects in time.
    controller->setTimings({ 50, 60000, 60000, 200 });
    QList<int> delays;
    int subscriptions = 0;
    // Goes with the test's locals, so a check that ends the test early leaves no handler behind
    // that writes into them while the controller shuts down.
    QObject watch;
    QObject::connect(controller.get(), &ChatController::liveEventsReconnectScheduled, &watch,
        [&](int ms) { delays.append(ms); });
    QObject::connect(controller.get(), &ChatController::liveEventsSubscribed, &watch,
        [&](const std::optional<QString>&) { ++subscriptions; });
    QCoro::waitFor(controller->loadAtLaunch());
    QTRY_VERIFY_WITH_TIMEOUT(subscriptions >= 1 && ids().size() == 4, 60000);
    ASSERT_EQ(Reachability::instance()->state(), Reachability::State::reachable);

    stopBackend();
    // The stream ended (the backend ends each after a moment, and this one went with it): the
    // loop now waits a whole minute before it connects again.
    QTRY_VERIFY_WITH_TIMEOUT(!delays.isEmpty(), 60000);
    ASSERT_EQ(delays.last(), 60000);
    // Another request finds no backend, as the dashboard's poll would.
    QCoro::waitFor(controller->reloadSessionList(true));
    EXPECT_EQ(Reachability::instance()->state(), Reachability::State::unreachable);
    EXPECT_TRUE(controller->sessionListStore()->isOutOfDate());

    const int before = subscriptions;
    addMessages(4, 2);
    restartBackend();
    QElapsedTimer since;
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT(subscriptions > before, 60000);
    EXPECT_LT(since.elapsed(), 30000) << "well before the minute's back-off ends";
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains("msg_5"), 60000);
    EXPECT_EQ(ids().size(), 6);
    // The session list is asked for again (by the reconnect once the transcript has caught up,
    // and by the recovery's own reload): its answer may come after the catch-up's.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->sessionListStore()->isOutOfDate(), 60000);
    EXPECT_EQ(Reachability::instance()->state(), Reachability::State::reachable);
}

namespace {

// The demo backend stopped and started again as a new process, which keeps nothing but what it
// seeds.
class ChatDemoRestart : public ::testing::Test
{
protected:
    const ChatBackendRoutes::Options options { true, 400, 5, false };
    std::unique_ptr<ChatBackendRoutes> routes = std::make_unique<ChatBackendRoutes>(options);
    std::unique_ptr<TestBackend> backend = std::make_unique<TestBackend>();
    const int port = backend->port();
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;

    void SetUp() override
    {
        routes->install(*backend);
        controller = controllerOn(port, dir.path());
    }
    void TearDown() override { controller.reset(); }

    void restart()
    {
        backend.reset();
        routes = std::make_unique<ChatBackendRoutes>(options);
        backend = std::make_unique<TestBackend>(port);
        routes->install(*backend);
    }

    QStringList listed(const QString& sessionID) const
    {
        QStringList ids;
        for (const QJsonObject& message : routes->messages(sessionID))
            ids.append(message.value("id").toString());
        return ids;
    }
    // The reconnect's catch-up has been applied: it reads the session list once the transcript
    // has taken the newest page.
    bool caughtUp() const
    {
        bool paged = false;
        for (const VorixTest::RecordedRequest& request : backend->requests()) {
            paged = paged || request.path.endsWith("/messages");
            if (paged && request.path == "/api/agent/sessions")
                return true;
        }
        return false;
    }
    // The transcript's stored messages, and the rows that exist only here.
    QStringList stored() const { return shown(false); }
    QStringList local() const { return shown(true); }
    QStringList shown(bool local) const
    {
        QStringList ids;
        for (const ChatMessageDisplay& m : controller->activeTranscript()->messages()) {
            if (m.id.startsWith("stream_") == local)
                ids.append(local ? m.body : m.id);
        }
        return ids;
    }
};

} // namespace

// After each restart the transcript is what the backend lists: its seeded messages under the ids
// they had before (none twice), without what was sent to the process that went; a message that
// never reached the backend stays, with its failure, under them.
TEST_F(ChatDemoRestart, TheTranscriptIsWhatTheBackendListsWithTheUnsentRowsKept)
{
    QCoro::waitFor(controller->loadAtLaunch());
    ASSERT_TRUE(controller->didLoadAtLaunch());
    const QString session = *controller->sessionListStore()->selectedSessionID();
    const QStringList seeded = listed(session);
    ASSERT_FALSE(seeded.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(stored(), seeded, 60000);

    QCoro::waitFor(controller->send(QStringLiteral("hello"), {}, session));
    QTRY_VERIFY_WITH_TIMEOUT(stored().size() == seeded.size() + 2 && local().isEmpty(), 60000);

    backend.reset();
    QCoro::waitFor(controller->send(QStringLiteral("are you there?"), {}, session));
    // Failed: the reply's place says so.
    QTRY_VERIFY_WITH_TIMEOUT(
        controller->activeTranscript()->messages().last().role == ChatRole::system, 60000);
    const QStringList unsent = local();
    ASSERT_EQ(unsent.size(), 2);
    ASSERT_EQ(unsent.first(), QStringLiteral("are you there?"));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        restart();
        EXPECT_EQ(listed(session), seeded) << "the backend keeps its ids";
        QTRY_VERIFY_WITH_TIMEOUT(caughtUp(), 60000);
        // Waited for, then compared, so a failure shows the transcript it was left with.
        if (!QTest::qWaitFor([&] { return stored() == seeded; }, 60000)) {
            ASSERT_EQ(stored(), seeded) << "what the backend lists, each once, nothing else";
        }
        EXPECT_EQ(local(), unsent);
        const QList<ChatMessageDisplay>& messages = controller->activeTranscript()->messages();
        EXPECT_EQ(messages.size(), seeded.size() + unsent.size());
        EXPECT_TRUE(messages.value(seeded.size()).id.startsWith("stream_"))
            << "the unsent rows come after what the backend holds";
        EXPECT_EQ(messages.last().role, ChatRole::system);
    }
}
