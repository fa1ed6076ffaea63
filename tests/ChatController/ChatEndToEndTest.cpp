// The chat controller with the real backend clients against the loopback test backend: the
// session list loads, sessions are created, renamed, coloured, archived, restored and deleted,
// live events reach the right store, and a reply whose deltas come in together is shown across
// turns of the event loop.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/StreamingReplyBatcher.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/AsyncKit.h"
#include "support/ChatBackendRoutes.h"
#include "support/RequestsOnTheirWay.h"
#include "support/TestBackend.h"

#include <QFile>
#include <QJsonObject>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <algorithm>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;

class ChatEndToEnd : public ::testing::Test
{
protected:
    explicit ChatEndToEnd(ChatBackendRoutes::Options options = { true, 400, 5, false })
        : routes(options)
    {
    }

    // Between making the controller (with the routes installed) and the launch load.
    virtual void beforeLaunch() { }

    TestBackend& backend = TestBackend::shared();
    ChatBackendRoutes routes;
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;

    // The token the client holds, and the one a refresh gives.
    std::shared_ptr<QString> token = std::make_shared<QString>(QStringLiteral("token"));

    void SetUp() override
    {
        backend.reset();
        routes.install(backend);
        const auto current = [token = token]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(*token);
        };
        const auto refresh = [token = token]() -> QCoro::Task<std::optional<QString>> {
            *token = QStringLiteral("fresh");
            co_return std::optional<QString>(*token);
        };
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), current, refresh);
        controller
            = std::make_unique<ChatController>(ChatController::backendServices(raw,
                                                   Vorix::VorixAPIClientFactory::makeClient(
                                                       backend.baseUrl(), QStringLiteral("token"))),
                ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        controller->setTimings({ 50, 100, 1000 });
        beforeLaunch();
        QCoro::waitFor(controller->loadAtLaunch());
    }

    void TearDown() override
    {
        controller.reset();
        backend.reset();
    }

    QStringList listedIDs() const
    {
        QStringList ids;
        for (const ChatSessionSummary& s : controller->sessionListStore()->sessions())
            ids.append(s.id);
        return ids;
    }
    const ChatSessionSummary* row(const QString& id) const
    {
        for (const ChatSessionSummary& s : controller->sessionListStore()->sessions())
            if (s.id == id)
                return &s;
        return nullptr;
    }
};

TEST_F(ChatEndToEnd, TheSessionListAndTheSelectedSessionLoad)
{
    ASSERT_TRUE(controller->didLoadAtLaunch());
    EXPECT_EQ(listedIDs().first(), QStringLiteral("demo-main")) << "main sessions come first";
    EXPECT_EQ(listedIDs().size(), 9);
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), QStringLiteral("demo-main"));
    const auto& messages = controller->activeTranscript()->messages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages.first().body, QStringLiteral("What can you do?"));
    EXPECT_EQ(messages.last().modelName, QStringLiteral("claude-sonnet"));
    EXPECT_FALSE(controller->activeTranscript()->isLoading());

    QCoro::waitFor(controller->selectSession(QStringLiteral("demo-digest")));
    EXPECT_EQ(controller->sessionListStore()->selectedSidebarTab(), SidebarSessionTab::agent);
    EXPECT_EQ(controller->activeTranscript()->messages().size(), 2);
}

TEST_F(ChatEndToEnd, SessionsAreCreatedChangedArchivedRestoredAndDeleted)
{
    const auto created = QCoro::waitFor(controller->createSession());
    ASSERT_TRUE(created)
        << controller->activeTranscript()->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(created->type, QStringLiteral("topic"));
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), created->id);

    QCoro::waitFor(controller->renameSession(created->id, QStringLiteral("  Plans \n")));
    QCoro::waitFor(controller->setSessionColorLabel(created->id, SessionColorLabel::orange));
    QCoro::waitFor(controller->setSessionEmoji(created->id, QStringLiteral(" 🎯 ")));
    ASSERT_TRUE(row(created->id));
    EXPECT_EQ(row(created->id)->title, QStringLiteral("Plans"));
    EXPECT_EQ(row(created->id)->colorLabel, SessionColorLabel::orange);
    EXPECT_EQ(row(created->id)->emoji, QStringLiteral("🎯"));
    EXPECT_EQ(routes.session(created->id).value(QStringLiteral("color_label")).toString(),
        QStringLiteral("orange"));
    QCoro::waitFor(controller->setSessionColorLabel(created->id, std::nullopt));
    EXPECT_FALSE(routes.session(created->id).contains(QStringLiteral("color_label")))
        << "clearing sends an explicit null";

    QCoro::waitFor(controller->archiveSession(created->id));
    ASSERT_TRUE(row(created->id));
    EXPECT_EQ(row(created->id)->sidebarTab(), SidebarSessionTab::archived);
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
    QCoro::waitFor(controller->restoreSession(created->id));
    EXPECT_EQ(row(created->id)->status, QStringLiteral("active"));
    QCoro::waitFor(controller->deleteSession(created->id));
    EXPECT_EQ(row(created->id), nullptr);
    EXPECT_FALSE(routes.sessionIDs().contains(created->id));
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
}

// The live events stay on one connection until the test lets it end: then the client connects
// again and refreshes the session list, and no other load runs meanwhile.
class ChatListAnswerRace : public ChatEndToEnd
{
protected:
    ChatListAnswerRace()
        : ChatEndToEnd({ true, 200, 5, false })
    {
    }

    static constexpr const char* liveEvents = "/api/agent/sessions/events/stream";
    static constexpr const char* list = "/api/agent/sessions";
    // A bound for a hung run only.
    static constexpr int patienceMs = 60000;

    void beforeLaunch() override
    {
        backend.hold("GET", liveEvents, 1 << 20);
        QObject::connect(controller.get(), &ChatController::liveEventsSubscribed, controller.get(),
            [this](const std::optional<QString>& sessionID) { liveSession = sessionID; });
    }

    // Ends the live events' connection; the client connects again and refreshes the list. The
    // client connects at once, but on a busy machine the backend may take the connection in only
    // after the refresh that followed it was answered, and a release lets go only of what is
    // held already: so the connection the client listens on now is waited for first. It is the
    // newest to arrive, for the session it was made for, and came after the last release.
    // (Connections given up when another session was selected are held too; they may never
    // arrive.)
    bool reconnectLiveEvents()
    {
        const bool listening = QTest::qWaitFor(
            [&] {
                const QList<VorixTest::RecordedRequest> made = backend.requests(liveEvents);
                if (made.size() <= connectionsAtRelease
                    || backend.heldInAll("GET", liveEvents) != made.size())
                    return false;
                const QString session = QUrlQuery(QString::fromUtf8(made.last().query))
                                            .queryItemValue(QStringLiteral("session_id"));
                return session == liveSession.value_or(QString());
            },
            patienceMs);
        connectionsAtRelease = backend.requests(liveEvents).size();
        backend.release("GET", liveEvents);
        return listening;
    }
    std::optional<QString> liveSession;
    qsizetype connectionsAtRelease = 0;

    // Pages of the session list asked for so far (a list load asks for three at once).
    qsizetype listPagesAsked() const
    {
        qsizetype pages = 0;
        for (const VorixTest::RecordedRequest& request : backend.requests(list))
            pages += request.method == "GET";
        return pages;
    }

    bool settled(int listLoadsRunning = 0) const
    {
        return QTest::qWaitFor(
            [&] { return controller->sessionListLoadsRunning() == listLoadsRunning; }, patienceMs);
    }
};

enum class ListChange { rename, archiveOrRestore, create };

QCoro::Task<void> makeListChange(
    ChatController* controller, ListChange change, QString title, bool archive)
{
    switch (change) {
    case ListChange::rename:
        co_await controller->renameSession(QStringLiteral("demo-trip"), title);
        break;
    case ListChange::archiveOrRestore:
        if (archive)
            co_await controller->archiveSession(QStringLiteral("demo-report"));
        else
            co_await controller->restoreSession(QStringLiteral("demo-report"));
        break;
    case ListChange::create:
        co_await controller->createSession();
        break;
    }
}

// A session list answer the backend made before it took a change to the sessions, arriving while
// the change is still at the backend, after its answer but before the list loaded after it, or
// after that list; the answer is to a quiet reload or to the live events' refresh. The list never
// goes back to the rows before the change, and ends as the backend has it.
TEST_F(ChatListAnswerRace, AnAnswerMadeBeforeAChangeNeverPutsBackTheRowsBeforeIt)
{
    enum class Arrives { whileTheChangeIsAtTheBackend, beforeTheListAfterIt, afterTheListAfterIt };
    int round = 0;
    for (const bool liveRefresh : { false, true }) {
        for (const Arrives arrives : { Arrives::whileTheChangeIsAtTheBackend,
                 Arrives::beforeTheListAfterIt, Arrives::afterTheListAfterIt }) {
            for (const ListChange change :
                { ListChange::rename, ListChange::archiveOrRestore, ListChange::create }) {
                ++round;
                SCOPED_TRACE("round " + std::to_string(round));
                const QStringList before = listedIDs();
                const QString title = QStringLiteral("Trip %1").arg(round);
                ASSERT_TRUE(row(QStringLiteral("demo-report")));
                const bool archive
                    = row(QStringLiteral("demo-report"))->status == QLatin1String("active");
                QByteArray method = "POST";
                QByteArray path = list;
                if (change == ListChange::rename) {
                    method = "PATCH";
                    path += "/demo-trip";
                } else if (change == ListChange::archiveOrRestore) {
                    path += archive ? "/demo-report/archive" : "/demo-report/restore";
                }
                // The change as the list shows it, once its answer has come (a title: at once).
                const auto shown = [&] {
                    switch (change) {
                    case ListChange::rename:
                        return row(QStringLiteral("demo-trip"))->title == title;
                    case ListChange::archiveOrRestore: {
                        const ChatSessionSummary* report = row(QStringLiteral("demo-report"));
                        return archive ? !report || report->status == QLatin1String("archived")
                                       : report && report->status == QLatin1String("active");
                    }
                    case ListChange::create:
                        return listedIDs().size() > before.size();
                    }
                    return false;
                };
                // A restored session comes back with the list loaded after it.
                const bool shownWithItsAnswer = change != ListChange::archiveOrRestore || archive;

                // The load whose answer crosses the change: its three pages are answered as the
                // backend has them when they arrive, one of them held. (A client keeps six
                // connections to a host: two loads held whole and the live events would not fit.)
                const qsizetype pagesAsked = listPagesAsked();
                backend.hold("GET", list, 1);
                std::optional<QCoro::Task<bool>> reload;
                if (liveRefresh)
                    ASSERT_TRUE(reconnectLiveEvents()) << "the live events' connection never came";
                else
                    reload.emplace(controller->reloadSessionList(true));
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        return backend.held("GET", list) == 1 && listPagesAsked() == pagesAsked + 3;
                    },
                    patienceMs));

                if (arrives == Arrives::whileTheChangeIsAtTheBackend)
                    backend.hold(method, path, 1);
                else if (arrives == Arrives::beforeTheListAfterIt)
                    backend.hold("GET", list, 1);
                QCoro::Task<void> changing
                    = makeListChange(controller.get(), change, title, archive);
                switch (arrives) {
                case Arrives::whileTheChangeIsAtTheBackend:
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return backend.held(method, path) == 1; }, patienceMs));
                    backend.release("GET", list);
                    ASSERT_TRUE(settled());
                    if (change == ListChange::rename) {
                        EXPECT_TRUE(shown()) << "the new title was taken back";
                    }
                    backend.release(method, path);
                    QCoro::waitFor(std::move(changing));
                    break;
                case Arrives::beforeTheListAfterIt:
                    // The list loaded after the change is held too, and the change's answer is
                    // in (on a busy machine a page held second may come before it).
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] {
                            return backend.held("GET", list) == 2
                                && (!shownWithItsAnswer || shown());
                        },
                        patienceMs))
                        << "no list was loaded after the change";
                    backend.release("GET", list, 1);
                    ASSERT_TRUE(settled(1));
                    if (shownWithItsAnswer) {
                        EXPECT_TRUE(shown()) << "the change was taken back";
                    }
                    backend.release("GET", list);
                    QCoro::waitFor(std::move(changing));
                    break;
                case Arrives::afterTheListAfterIt:
                    QCoro::waitFor(std::move(changing));
                    backend.release("GET", list);
                    break;
                }
                if (reload)
                    QCoro::waitFor(std::move(*reload));
                ASSERT_TRUE(settled());

                EXPECT_TRUE(shown()) << "the change was taken back";
                QStringList listed = listedIDs();
                QStringList stored = routes.sessionIDs();
                listed.sort();
                stored.sort();
                EXPECT_EQ(listed, stored);
                for (const QString& id : stored) {
                    const ChatSessionSummary* shownRow = row(id);
                    ASSERT_TRUE(shownRow) << id.toStdString();
                    const QJsonObject backendRow = routes.session(id);
                    EXPECT_EQ(shownRow->title.value_or(QString()),
                        backendRow.value(QStringLiteral("title")).toString())
                        << id.toStdString();
                    EXPECT_EQ(shownRow->status.value_or(QString()),
                        backendRow.value(QStringLiteral("status")).toString())
                        << id.toStdString();
                }
                if (change == ListChange::create) {
                    EXPECT_FALSE(before.contains(
                        controller->sessionListStore()->selectedSessionID().value_or(QString())))
                        << "the new session is no longer open";
                }
                EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
            }
        }
    }
}

TEST_F(ChatEndToEnd, AFailedRenameIsPutBackWithTheBackendsReason)
{
    QCoro::waitFor(controller->renameSession(QStringLiteral("gone"), QStringLiteral("x")));
    const std::optional<QString> error = controller->activeTranscript()->lastError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("rename failed: "))) << error->toStdString();
}

TEST_F(ChatEndToEnd, LiveEventsReachTheRightStore)
{
    QJsonObject message { { "id", "msg_live1" }, { "role", "assistant" },
        { "session_id", "demo-main" }, { "content", "Pushed from elsewhere" },
        { "created_at", "2030-01-01T00:00:00Z" } };
    routes.pushLiveEvent(
        { { "type", "message.appended" }, { "session_id", "demo-main" }, { "message", message } });
    routes.pushLiveEvent(
        { { "type", "message.appended" }, { "session_id", "demo-trip" }, { "message", message } });
    routes.pushLiveEvent({ { "type", "session.metadata_updated" }, { "session_id", "demo-trip" },
        { "title", "Lisbon, March" }, { "running_since", "2030-01-01T00:00:00Z" } });
    const auto hasPushed = [&] {
        const auto& messages = controller->activeTranscript()->messages();
        return !messages.isEmpty()
            && messages.last().body == QLatin1String("Pushed from elsewhere");
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasPushed(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(row(QStringLiteral("demo-trip"))->title,
        std::optional<QString>(QStringLiteral("Lisbon, March")), 60000);
    EXPECT_TRUE(row(QStringLiteral("demo-trip"))->isRunning());
    EXPECT_TRUE(controller->registry()->store(QStringLiteral("demo-trip"))->messages().isEmpty())
        << "a message of another session changes no transcript";
}

const ChatMessageDisplay* findMessage(const TranscriptStore& store, ChatRole role)
{
    const ChatMessageDisplay* found = nullptr;
    for (const ChatMessageDisplay& m : store.messages())
        if (m.role == role)
            found = &m;
    return found;
}

TEST_F(ChatEndToEnd, AStreamedReplyArrivesWithItsSegmentsAndIsThenStored)
{
    // The backend stores both messages as the reply starts. Their stored copies (which carry no
    // segments here) come on the next live connection, or in the page read when the live events
    // connect again (the launch connection ends after a short while): both are held until the
    // streamed copy has been looked at, however late the machine lets the stream end.
    constexpr const char* liveEvents = "/api/agent/sessions/events/stream";
    constexpr const char* storedPage = "/api/agent/sessions/demo-main/messages";
    backend.hold("GET", liveEvents, 1 << 20);
    backend.hold("GET", storedPage, 1 << 20);
    QCoro::waitFor(controller->sendDraft(QStringLiteral("Plan my Friday"), {}));
    TranscriptStore* transcript = controller->activeTranscript();
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 60000);
    const ChatMessageDisplay* reply = findMessage(*transcript, ChatRole::assistant);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->body.startsWith(QStringLiteral("You said: “Plan my Friday”.")));
    ASSERT_TRUE(reply->segments);
    ASSERT_EQ(reply->segments->size(), 3);
    EXPECT_TRUE((*reply->segments)[0].asThinking());
    ASSERT_TRUE((*reply->segments)[1].asToolUse());
    EXPECT_EQ((*reply->segments)[1].asToolUse()->name, QStringLiteral("read_notes"));
    EXPECT_EQ((*reply->segments)[1].asToolUse()->argumentsRaw,
        QStringLiteral("{\"session\":\"current\"}"));
    EXPECT_EQ((*reply->segments)[2].asText()->text, reply->body);
    EXPECT_FALSE(reply->isStreaming);

    // The stored copies come over the live events and take the place of the local ones.
    const auto settled = [&] {
        // Every live connection and page held so far goes out, and those still to come.
        backend.release("GET", liveEvents);
        backend.release("GET", storedPage);
        for (const ChatMessageDisplay& m : transcript->messages())
            if (m.id.startsWith(QLatin1String("stream_")))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    EXPECT_EQ(transcript->messages().size(), 6);
    EXPECT_TRUE(controller->pendingStore()->snapshot(QStringLiteral("demo-main")).isEmpty())
        << "the stored message acknowledged its unsent row";
    // The file goes on the store's writer thread.
    controller->pendingStore()->waitForWrites();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("demo-main.json"))));
}

// The reply the next send streams into `transcript`, once it shows: the one before it may still
// be finished off (its stored copy) while this one starts.
std::function<const ChatMessageDisplay*()> nextStreamedReply(const TranscriptStore* transcript)
{
    const QString earlier
        = transcript->messages().isEmpty() ? QString() : transcript->messages().last().id;
    return [transcript, earlier]() -> const ChatMessageDisplay* {
        const ChatMessageDisplay& last = transcript->messages().last();
        return last.role == ChatRole::assistant && last.id.startsWith("stream_")
                && last.id != earlier
            ? &last
            : nullptr;
    };
}

// What the event loop serves while a reply arrives, one of each kind of source it waits on: a
// posted call (what a click or a close is handed on as), a timer (a frame, an animation) and a
// socket (the window system; the pipe a quit signal writes to). Each is armed with `fired`.
struct TurnSource
{
    const char* name;
    std::function<std::shared_ptr<void>(std::function<void()> fired)> arm;
};

const QList<TurnSource>& turnSources()
{
    static const QList<TurnSource> sources = {
        { "a posted call",
            [](std::function<void()> fired) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), fired, Qt::QueuedConnection);
                return std::shared_ptr<void>();
            } },
        { "a timer",
            [](std::function<void()> fired) {
                QTimer::singleShot(0, QCoreApplication::instance(), fired);
                return std::shared_ptr<void>();
            } },
        { "a socket",
            [](std::function<void()> fired) {
                int pair[2] = { -1, -1 };
                if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
                    return std::shared_ptr<void>();
                auto notifier = std::shared_ptr<QSocketNotifier>(
                    new QSocketNotifier(pair[0], QSocketNotifier::Read),
                    [pair](QSocketNotifier* gone) {
                        delete gone;
                        ::close(pair[0]);
                        ::close(pair[1]);
                    });
                QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                    [gone = notifier.get(), fired] {
                        gone->setEnabled(false);
                        fired();
                    });
                const char byte = 1;
                EXPECT_EQ(::write(pair[1], &byte, 1), 1);
                return std::shared_ptr<void>(notifier);
            } },
    };
    return sources;
}

// A reply of thousands of deltas that all came in while the window was busy, as when a proxy or
// a reconnect hands on what it buffered: the client applies what came together as one change at a
// time and gives the event loop its turns between them, so whatever waits for a turn of any kind
// (here the Stop it asks for) acts while the rest of the reply still waits to be read. The text
// shown is the reply's, in order, up to where it stopped.
TEST_F(ChatEndToEnd, DeltasArrivingTogetherLeaveTheEventLoopItsTurns)
{
    constexpr int deltaCount = 6000;
    QString full;
    QByteArray stream;
    for (int i = 0; i < deltaCount; ++i) {
        // 64 characters; every eighth delta ends a paragraph.
        const QString delta = QStringLiteral("delta %1 of a reply that came in one go")
                                  .arg(i)
                                  .leftJustified(62, u'.')
            + QLatin1String(i % 8 == 7 ? "\n\n" : "  ");
        full += delta;
        const QJsonObject event { { "type", "segment.text.delta" }, { "segment_index", 0 },
            { "text_delta", delta } };
        stream += "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    stream += "data: {\"type\":\"done\"}\n\n";
    backend.route("POST", "/api/agent/message-stream",
        VorixTest::BackendReply::eventStream({ { stream, 0 } }));

    const QString session = QStringLiteral("demo-main");
    for (const TurnSource& source : turnSources()) {
        SCOPED_TRACE(source.name);
        TranscriptStore* transcript = controller->activeTranscript();
        const auto reply = nextStreamedReply(transcript);
        std::shared_ptr<void> armed;
        bool stopping = false;
        // Changes that showed more of the reply, counted per turn of the event loop: a ticker
        // posted anew each time it runs runs once a turn. How many deltas a change holds depends
        // on how much of a frame's time the machine gives the reader; one change a turn at most
        // does not.
        qsizetype shownBefore = 0;
        int changesThisTurn = 0;
        int mostChangesInATurn = 0;
        QObject ticker;
        std::function<void()> tick = [&] {
            changesThisTurn = 0;
            QMetaObject::invokeMethod(&ticker, tick, Qt::QueuedConnection);
        };
        tick();
        qsizetype shownAtTurn = -1;
        QMetaObject::Connection watch
            = QObject::connect(transcript, &TranscriptStore::messagesChanged, [&] {
                  const ChatMessageDisplay* grown = reply();
                  if (!grown || grown->body.size() <= shownBefore)
                      return;
                  shownBefore = grown->body.size();
                  mostChangesInATurn = std::max(mostChangesInATurn, ++changesThisTurn);
                  if (stopping)
                      return;
                  // The first text shown: what waits for the next turn is asked for now.
                  stopping = true;
                  armed = source.arm([&] {
                      shownAtTurn = reply() ? reply()->body.size() : -1;
                      Vorix::startDetached(controller.get(),
                          [this, session] { return controller->stopStreaming(session); });
                  });
              });
        const qsizetype asked = backend.requests("/api/agent/message-stream").size();
        QCoro::waitFor(controller->sendDraft(QStringLiteral("Write at length."), {}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return backend.requests("/api/agent/message-stream").size() > asked; }, 60000));
        // The window is busy (no event is handled here) while the whole reply comes in.
        QElapsedTimer patience;
        patience.start();
        while (VorixTest::writesOnTheirWay() > 0 && patience.elapsed() < 60000)
            QThread::yieldCurrentThread();
        ASSERT_EQ(VorixTest::writesOnTheirWay(), 0) << "the reply did not come in whole";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !controller->composerStore()->isStreaming(session); }, 120000));
        QObject::disconnect(watch);
        armed.reset();

        ASSERT_TRUE(reply()) << "the reply is shown";
        const QString shown = reply()->body;
        ASSERT_GE(shownAtTurn, 0) << "the event loop did not turn before the reply was in";
        ASSERT_LT(shownAtTurn, full.size()) << "the event loop turned only once the reply was in";
        EXPECT_LT(shown.size(), full.size()) << "the Stop acted only once the reply was in";
        EXPECT_TRUE(full.startsWith(shown)) << "the text shown is the reply's, in order";
        EXPECT_LE(mostChangesInATurn, 1) << "deltas that came together were applied one by one";
        EXPECT_FALSE(reply()->isStreaming);
    }
}

// A reply of a megabyte that a fast model streams a delta at a time, each arriving on its own
// turn of the event loop: the reply changes at most once a frame, and its frame grows with it (a
// frame's time for every `charactersPerFrame` characters), so however many deltas come, a long
// reply changes a few times a second, not once a delta. Judged by the frames its changes took,
// summed over the reply, against the time they took: a busy machine only spaces them further.
TEST_F(ChatEndToEnd, ALongReplyStreamedDeltaByDeltaChangesAtMostOnceAFrame)
{
    constexpr int deltaCount = 128;
    constexpr int deltaLength = 8192;
    // 80 deltas a second, each written on its own.
    constexpr int deltaGapMs = 12;
    QString full;
    QList<VorixTest::StreamChunk> chunks;
    for (int i = 0; i < deltaCount; ++i) {
        const QString delta = QStringLiteral("delta %1 ").arg(i).leftJustified(deltaLength, u'x');
        full += delta;
        const QJsonObject event { { "type", "segment.text.delta" }, { "segment_index", 0 },
            { "text_delta", delta } };
        chunks.append({ "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n",
            deltaGapMs });
    }
    chunks.append({ "data: {\"type\":\"done\"}\n\n", deltaGapMs });
    backend.route(
        "POST", "/api/agent/message-stream", VorixTest::BackendReply::eventStream(chunks));

    const QString session = QStringLiteral("demo-main");
    TranscriptStore* transcript = controller->activeTranscript();
    const auto reply = nextStreamedReply(transcript);
    // Each change that showed more of the reply: when, and how long the reply was then.
    struct Change
    {
        qint64 atMs;
        qsizetype length;
    };
    QList<Change> changes;
    QElapsedTimer clock;
    clock.start();
    QMetaObject::Connection watch
        = QObject::connect(transcript, &TranscriptStore::messagesChanged, [&] {
              const ChatMessageDisplay* grown = reply();
              if (grown && (changes.isEmpty() || grown->body.size() > changes.last().length))
                  changes.append({ clock.elapsed(), grown->body.size() });
          });
    QCoro::waitFor(controller->sendDraft(QStringLiteral("Write at length."), {}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller->composerStore()->isStreaming(session); }, 120000));
    QObject::disconnect(watch);
    ASSERT_TRUE(reply()) << "the reply is shown";
    EXPECT_EQ(reply()->body, full) << "the reply built in frames is the reply, in order";

    // The frame that follows a change, for the reply as long as it was then.
    const auto frameAfter = [](qsizetype length) {
        return qint64(StreamingReplyBatcher::frameMilliseconds)
            * std::max<qint64>(1, length / StreamingReplyBatcher::charactersPerFrame);
    };
    // The last change may be the end's own, which waits for no frame.
    ASSERT_GE(changes.size(), 3);
    const qsizetype judged = changes.size() - 1;
    qint64 frames = 0;
    for (qsizetype i = 1; i < judged; ++i)
        frames += frameAfter(changes[i - 1].length);
    const qint64 took = changes[judged - 1].atMs - changes.first().atMs;
    // One frame of the longest reply to spare: a change is seen a moment after its frame began.
    EXPECT_LE(frames, took + frameAfter(full.size()))
        << judged << " changes in " << took << " ms for " << deltaCount << " deltas";
}

TEST_F(ChatEndToEnd, ADroppedStreamKeepsItsTextAndMarksTheRowFailed)
{
    routes.setReplyScript({ R"({"type":"segment.text.delta","text_delta":"Half an ans"})" }, true);
    QCoro::waitFor(controller->sendDraft(QStringLiteral("hello"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 60000);
    const ChatMessageDisplay* reply
        = findMessage(*controller->activeTranscript(), ChatRole::assistant);
    ASSERT_TRUE(reply);
    EXPECT_EQ(
        controller->activeTranscript()->messages().last().body, QStringLiteral("Half an ans"));
    EXPECT_TRUE(controller->activeTranscript()->lastError().has_value());
    const auto rows
        = controller->pendingStore()->snapshot(QStringLiteral("demo-main")).optimisticRows;
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].status, PendingMessageStore::SendStatus::failed);
}

TEST_F(ChatEndToEnd, AMessageWhoseAnswerNeverCameSaysItWasSent)
{
    // The backend takes the message and the connection closes before a byte of answer: the
    // message may be stored, so the user reads that it was sent, never that the service could
    // not be reached, which would have it sent again.
    backend.route("POST", "/api/agent/message-stream", VorixTest::BackendReply::lostAnswer());
    QCoro::waitFor(controller->sendDraft(QStringLiteral("hello"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 60000);
    const QString noAnswer = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
    EXPECT_EQ(controller->activeTranscript()->lastError(), noAnswer);
    const auto rows
        = controller->pendingStore()->snapshot(QStringLiteral("demo-main")).optimisticRows;
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].status, PendingMessageStore::SendStatus::failed);
    EXPECT_EQ(backend.requests("/api/agent/message-stream").size(), 1);
}

TEST_F(ChatEndToEnd, AnExpiredTokenMidSessionIsRefreshedOnce)
{
    backend.requireBearer("POST", "/api/agent/message-stream", "fresh",
        VorixTest::BackendReply::eventStream(
            QByteArray(
                "data: {\"type\":\"segment.text.delta\",\"text_delta\":\"after refresh\"}\n\n"
                "data: {\"type\":\"done\"}\n\n"),
            16));
    QCoro::waitFor(controller->sendDraft(QStringLiteral("still there?"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 60000);
    EXPECT_EQ(
        controller->activeTranscript()->messages().last().body, QStringLiteral("after refresh"));
    EXPECT_EQ(backend.requests("/api/agent/message-stream").size(), 2);
    EXPECT_EQ(*token, QStringLiteral("fresh"));
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
}

// Two quick changes of one session against a slow backend: a change takes a while to apply there,
// and one that arrives meanwhile is applied at once. The second goes out only once the first was
// answered, so the last change the user made is the one the server keeps.
TEST_F(ChatEndToEnd, TheLastOfTwoQuickChangesOfASessionWinsAtTheServer)
{
    struct Change
    {
        const char* name;
        QString member;
        std::function<QCoro::Task<void>(ChatController&, int)> make;
        QString first;
        QString last;
    };
    const QString id = QStringLiteral("demo-main");
    const QList<Change> changes {
        { "rename", QStringLiteral("title"),
            [id](ChatController& c, int i) {
                return c.renameSession(
                    id, i == 0 ? QStringLiteral("First") : QStringLiteral("Second"));
            },
            QStringLiteral("First"), QStringLiteral("Second") },
        { "emoji", QStringLiteral("emoji"),
            [id](ChatController& c, int i) {
                return c.setSessionEmoji(id, i == 0 ? QStringLiteral("🎯") : QStringLiteral("🚀"));
            },
            QStringLiteral("🎯"), QStringLiteral("🚀") },
        { "colour", QStringLiteral("color_label"),
            [id](ChatController& c, int i) {
                return c.setSessionColorLabel(
                    id, i == 0 ? SessionColorLabel::orange : SessionColorLabel::blue);
            },
            QStringLiteral("orange"), QStringLiteral("blue") },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        struct Server
        {
            std::mutex mutex;
            std::condition_variable arrivals;
            int arrived = 0;
            QStringList applied;
        };
        auto server = std::make_shared<Server>();
        backend.route("PATCH", "/api/agent/sessions/" + id.toUtf8(),
            [server, member = change.member](const VorixTest::RecordedRequest& request) {
                std::unique_lock lock(server->mutex);
                const int mine = ++server->arrived;
                server->arrivals.notify_all();
                if (mine == 1)
                    server->arrivals.wait_for(
                        lock, std::chrono::seconds(1), [&] { return server->arrived > 1; });
                server->applied.append(
                    QJsonDocument::fromJson(request.body).object().value(member).toString());
                return VorixTest::BackendReply::json("{}");
            });

        QCoro::Task<void> first = change.make(*controller, 0);
        QCoro::Task<void> last = change.make(*controller, 1);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(last));

        const std::lock_guard lock(server->mutex);
        EXPECT_EQ(server->applied, (QStringList { change.first, change.last }))
            << "the server applied the changes in another order";
    }
}

} // namespace

// A session deleted while its reply runs and follow-ups wait, here or by another client: its
// reply's stream ends, nothing more goes out to it, and the waiting text is back in the composer
// of the session shown next, joined, for the user to send or keep.
TEST_F(ChatEndToEnd, ADeletedSessionSendsNothingMoreAndItsQueuedTextComesBack)
{
    constexpr const char* stream = "/api/agent/message-stream";
    // What went out to a session since `from` requests had been made.
    const auto sentTo = [&](const QString& sessionID, qsizetype from) {
        QStringList texts;
        for (const VorixTest::RecordedRequest& request : backend.requests(stream).mid(from)) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(QStringLiteral("session_id")).toString() == sessionID)
                texts.append(body.value(QStringLiteral("message")).toString());
        }
        return texts;
    };
    for (const bool here : { true, false }) {
        SCOPED_TRACE(here ? "deleted here" : "deleted by another client");
        const QString doomed = here ? QStringLiteral("demo-main") : QStringLiteral("demo-trip");
        QCoro::waitFor(controller->selectSession(doomed));
        ComposerStore* composer = controller->composerStore();
        composer->setDraft(QString());
        const qsizetype before = backend.requests(stream).size();
        backend.hold("POST", stream, 1);
        QCoro::waitFor(controller->sendDraft(QStringLiteral("first"), {}));
        QTRY_COMPARE_WITH_TIMEOUT(backend.held("POST", stream), 1, 60000);
        QCoro::waitFor(controller->send(QStringLiteral("queued one"), {}, doomed));
        QCoro::waitFor(controller->send(QStringLiteral("queued two"), {}, doomed));
        ASSERT_EQ(composer->followUpQueue(doomed).size(), 2);

        if (here)
            QCoro::waitFor(controller->deleteSession(doomed));
        else
            routes.deleteSession(doomed);
        QTRY_VERIFY_WITH_TIMEOUT(!row(doomed), 60000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !composer->isStreaming(doomed); }, 60000))
            << "the deleted session's reply still streams";
        backend.release("POST", stream);
        QTRY_VERIFY_WITH_TIMEOUT(controller->sessionListStore()->selectedSessionID()
                && *controller->sessionListStore()->selectedSessionID() != doomed,
            60000);
        const QString shown = *controller->sessionListStore()->selectedSessionID();
        EXPECT_EQ(composer->activeSessionIDForDraft(), shown);
        QTRY_COMPARE_WITH_TIMEOUT(
            composer->draft(), QStringLiteral("queued one\n\nqueued two"), 60000);

        // Anything still meant for the deleted session would have gone out before this, sent
        // later to the session shown, has been answered.
        composer->setDraft(QString());
        QCoro::waitFor(controller->send(QStringLiteral("marker"), {}, shown));
        QTRY_VERIFY_WITH_TIMEOUT(!composer->isStreaming(shown), 60000);
        EXPECT_EQ(sentTo(doomed, before), QStringList { QStringLiteral("first") });
        EXPECT_TRUE(composer->followUpQueue(doomed).isEmpty());
        EXPECT_TRUE(controller->pendingStore()->snapshot(doomed).queue.isEmpty());
        for (const auto& row : controller->pendingStore()->snapshot(doomed).optimisticRows)
            EXPECT_NE(row.body, QStringLiteral("queued one"));
    }
}

// The session is deleted (here its deletion is seen live) in the moment between the end of a
// reply and the start of the follow-up that end took from the queue: the follow-up never goes
// out to the deleted session, and its text comes back to the composer.
TEST_F(ChatEndToEnd, AFollowUpAboutToStartWhenItsSessionIsDeletedStaysUnsent)
{
    constexpr const char* stream = "/api/agent/message-stream";
    const QString doomed = QStringLiteral("demo-trip");
    QCoro::waitFor(controller->selectSession(doomed));
    ComposerStore* composer = controller->composerStore();
    composer->setDraft(QString());
    backend.hold("POST", stream, 1);
    QCoro::waitFor(controller->sendDraft(QStringLiteral("first"), {}));
    QTRY_COMPARE_WITH_TIMEOUT(backend.held("POST", stream), 1, 60000);
    QCoro::waitFor(controller->send(QStringLiteral("queued one"), {}, doomed));
    ASSERT_EQ(composer->followUpQueue(doomed).size(), 1);

    // The reply's end takes the follow-up from the queue; the deletion comes before it starts.
    QMetaObject::Connection taken;
    taken
        = QObject::connect(composer, &ComposerStore::queuedFollowUpsChanged, controller.get(), [&] {
              if (!composer->followUpQueue(doomed).isEmpty())
                  return;
              QObject::disconnect(taken);
              routes.deleteSession(doomed);
              QMetaObject::invokeMethod(
                  controller.get(),
                  [&] {
                      Vorix::ChatSessionEvent deleted;
                      deleted.value = Vorix::ChatSessionEvent::SessionLifecycleChanged { doomed,
                          Vorix::ChatSessionLifecyclePhase::deleted, std::nullopt };
                      controller->applyLive(deleted);
                  },
                  Qt::QueuedConnection);
          });
    backend.release("POST", stream);
    QTRY_VERIFY_WITH_TIMEOUT(!row(doomed), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(composer->draft().contains(QStringLiteral("queued one")), 60000);

    // Anything still meant for the deleted session would have gone out before this, sent later
    // to the session shown, has been answered.
    const QString shown = *controller->sessionListStore()->selectedSessionID();
    composer->setDraft(QString());
    QCoro::waitFor(controller->send(QStringLiteral("marker"), {}, shown));
    QTRY_VERIFY_WITH_TIMEOUT(!composer->isStreaming(shown), 60000);
    QStringList toDoomed;
    for (const VorixTest::RecordedRequest& request : backend.requests(stream)) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.value(QStringLiteral("session_id")).toString() == doomed)
            toDoomed << body.value(QStringLiteral("message")).toString();
    }
    EXPECT_EQ(toDoomed, QStringList { QStringLiteral("first") });
    // Nor is it on its way, or on record as going out (a restart would show it as sent).
    EXPECT_FALSE(composer->isStreaming(doomed));
    for (const auto& pendingRow : controller->pendingStore()->snapshot(doomed).optimisticRows)
        EXPECT_NE(pendingRow.body, QStringLiteral("queued one"));
}
