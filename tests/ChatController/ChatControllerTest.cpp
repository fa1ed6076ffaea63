// The chat controller over a scripted backend: launch and restore, selection with stale loads,
// the newest-page merge and filling, session changes with their rollbacks, live events, the
// application lifecycle and the offline controller.
#include "ChatControllerFixture.h"

#include "Core/Chat/ChatStreamingService.h"
#include "Core/Chat/HeaderViewModel.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "Core/Sidebar/SidebarSessionFactory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using ChatFake::raw;
using ChatFake::session;

// Google Test builds a new object for every test, so the backend, the folder and the controller
// are never shared between tests. SetUp only scripts the backend; the controller comes with
// launch() or make(), which lets a test set failures, gates or extra rows before the first load.
class ChatControllerTest : public ::testing::Test, public ChatControllerFixture
{
protected:
    void SetUp() override
    {
        // Tests address these rows by position: A is 0, B is 1 and C is 2. A and B show under the
        // sidebar's my tab, and C, made with "cron", under the agent tab. No page is scripted for
        // C.
        backend->sessions = { session("A", "Alpha", "main"), session("B", "Beta"),
            session("C", "Gamma", "cron") };
        backend->pages["A"]
            = { raw("a1", "user", "hello", at(1)), raw("a2", "assistant", "hi", at(2)) };
        backend->pages["B"] = { raw("b1", "user", "question", at(3)) };
    }

    // Returns only once the launch load has ended, so whatever that load should see must be
    // scripted before the call.
    void launch()
    {
        make();
        run(controller->loadAtLaunch());
    }
};

// The launch joins two sources: the backend's newest page and the rows an earlier run left in the
// pending folder. Rows of a listed session follow its page, and rows of an unlisted one wait in
// that session's own store.
TEST_F(ChatControllerTest, LaunchRestoresUnsentRowsOnceAndLoadsTheFirstSession)
{
    {
        // The inner block ends this store before the controller opens the same folder, as a
        // finished run would have left it.
        PendingMessageStore seed(dir.path());
        // Ages well clear of the 30-minute cutoff: the launch reads the real clock, later than
        // this on a loaded machine. The cutoff itself is tested on the store with a fixed clock.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        using Status = PendingMessageStore::SendStatus;
        // 1500 s is 25 minutes and 2100 s is 35, so the two rows in sending lie on either side of
        // the cutoff with five minutes to spare. The failed row is three days old and still has to
        // come back, because the cutoff does not apply to it.
        seed.upsertRow(
            "A", { "msg_young", "still going", {}, now.addSecs(-1500), Status::sending, {} });
        seed.upsertRow("A", { "msg_old", "too old", {}, now.addSecs(-2100), Status::sending, {} });
        seed.upsertRow("Z",
            { "msg_fail", "failed long ago", {}, now.addDays(-3), Status::failed, QString("x") });
    }
    launch();
    EXPECT_TRUE(controller->didLoadAtLaunch());
    EXPECT_EQ(selected(), QString("A"));
    // Still going out when the last run ended: it may have arrived, so it is not sent again
    // but shown as sent without an answer.
    const QString noAnswer = "Send failed: " + VorixL10n::text(VorixL10n::Key::errorNoAnswer);
    // The 35-minute row is gone. The 25-minute one keeps its text and gets a second row below it
    // that says why there is no answer.
    EXPECT_EQ(bodies(), QStringList({ "hello", "hi", "still going", noAnswer }));
    ASSERT_EQ(controller->registry()->store("Z")->messages().size(), 2)
        << "a session outside the list: the failed row and why it failed";
    // The reason stored with the row, here "x", is what the failure text ends with.
    EXPECT_EQ(controller->registry()->store("Z")->messages()[1].body, QString("Send failed: x"));
    EXPECT_FALSE(active().isLoading());
    EXPECT_EQ(backend->subscriptions.value(0), std::optional<QString>("A"));

    const int lists = backend->listCalls;
    run(controller->loadAtLaunch());
    EXPECT_EQ(backend->listCalls, lists) << "a finished launch load does not run again";
}

TEST_F(ChatControllerTest, FailedLaunchShowsTheErrorAndRetriesWithoutDuplicatingRows)
{
    {
        PendingMessageStore seed(dir.path());
        // No reason is stored with this failure, so the general not-sent text has to stand in for
        // it in the rows expected below.
        seed.upsertRow("A",
            { "msg_1", "unsent", {}, QDateTime::currentDateTimeUtc(),
                PendingMessageStore::SendStatus::failed, {} });
    }
    backend->listError = QString("HTTP 500");
    make();
    run(controller->loadAtLaunch());
    // The flag stays down after a failed list, and that is what lets the second call load instead
    // of returning at once.
    EXPECT_FALSE(controller->didLoadAtLaunch());
    EXPECT_EQ(active().lastError(), VorixL10n::text(VorixL10n::Key::errorServer));
    backend->listError.reset();
    run(controller->loadAtLaunch());
    EXPECT_TRUE(controller->didLoadAtLaunch());
    // The unsent row has been through two launch loads by now and must show once, with a single
    // failure row beneath it.
    EXPECT_EQ(bodies(),
        QStringList({ "hello", "hi", "unsent",
            "Send failed: " + VorixL10n::text(VorixL10n::Key::chatFailedNotSent) }));
}

// A messages page that fails says so in the transcript, also when a quiet reload of the open
// session asked for it; the rows shown stay, and the word goes with the next page that comes.
TEST_F(ChatControllerTest, AFailedMessagesPageIsSaidInTheTranscriptAndTheRowsStay)
{
    launch();
    ASSERT_EQ(bodies(), QStringList({ "hello", "hi" }));
    // Built with the same helpers the application uses, so the test pins the action and the
    // described reason without fixing their wording.
    const QString said = UserErrorText::actionFailed(VorixL10n::Key::chatFailedMessages,
        UserErrorText::describe(Vorix::VorixError(QString("HTTP 500 malformed row"))));
    // Only A's page fails. The session list is still answered, so the error can come from nothing
    // but the page load.
    backend->pageErrors["A"] = QString("HTTP 500 malformed row");
    run(controller->reloadSessionList(true));
    EXPECT_EQ(active().lastError(), said);
    EXPECT_EQ(bodies(), QStringList({ "hello", "hi" }));
    EXPECT_EQ(selected(), QString("A"));

    backend->pageErrors.clear();
    run(controller->reloadSessionList(true));
    EXPECT_EQ(active().lastError(), std::nullopt);
}

// Two selections overlap and the first one answers last. Its page must not reach any transcript,
// yet its load still has to end, or B would show as loading for good.
TEST_F(ChatControllerTest, OnlyTheLastSelectionsPageIsShown)
{
    launch();
    backend->pageGates["B"] = std::make_shared<ChatFake::Gate>();
    // A task starts when it is made and runs to its first wait, so B is already asked for and held
    // at the gate when C is selected. Running fast first then lets the newer selection finish
    // before the older one.
    auto slow = controller->selectSession("B");
    auto fast = controller->selectSession("C");
    EXPECT_TRUE(controller->registry()->store("B")->isLoading());
    backend->pages["C"] = { raw("c1", "assistant", "digest", at(5)) };
    run(std::move(fast));
    EXPECT_FALSE(active().isLoading()) << "the shown session's load has ended";
    EXPECT_TRUE(controller->registry()->store("B")->isLoading()) << "the first load still runs";
    // B's page arrives only now, long after C took over the selection.
    backend->pageGates["B"]->open();
    run(std::move(slow));
    EXPECT_FALSE(controller->registry()->store("B")->isLoading())
        << "a load ends on the transcript it began on";
    EXPECT_EQ(selected(), QString("C"));
    EXPECT_EQ(controller->registry()->activeSessionID(), QString("C"));
    EXPECT_TRUE(controller->registry()->store("B")->messages().isEmpty())
        << "the stale page is dropped";
    // The count has to fall for the dropped load as well as for the shown one.
    EXPECT_EQ(controller->activeLoadCount(), 0);
    // Nobody opened this tab by hand: it came with C, which belongs to it.
    EXPECT_EQ(controller->sessionListStore()->selectedSidebarTab(), SidebarSessionTab::agent);
}

// A request for older rows that comes too early is remembered and not lost: it must go out by
// itself when the running load ends, with no second call from the view.
TEST_F(ChatControllerTest, OlderMessagesAskedForDuringALoadComeOnceItEnds)
{
    launch();
    // One message a second from 09:10:00 to 09:13:19, split into minutes and seconds because QTime
    // takes no second above 59. That is far more than the 15 rows of a newest page.
    for (int i = 0; i < 200; ++i)
        backend->pages["B"].append(raw(QString("b%1").arg(i), i % 2 ? "assistant" : "user",
            QString("b %1").arg(i), at(10 + i / 60, i % 60)));
    // The gate must be in place before the selection, which asks for the page as soon as it is
    // called.
    backend->pageGates["B"] = std::make_shared<ChatFake::Gate>();
    auto selecting = controller->selectSession("B");
    ASSERT_TRUE(active().isLoading());
    // The view's top row showed while the first page was still on its way.
    run(controller->loadOlderMessages(50));
    backend->pageGates["B"]->open();
    run(std::move(selecting));
    // The backend logs a newest page under the bare session id, as the tests that look for "A"
    // rely on. The "@" follows the id only when an older page is asked for, so this finds those
    // requests alone.
    const auto olderAsked = [&] {
        return std::any_of(backend->pageRequests.cbegin(), backend->pageRequests.cend(),
            [](const QString& request) { return request.startsWith("B@"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(olderAsked() && !active().isLoadingOlderMessages(), 60000);
    // The newest page brings 15 rows, so a count above 50 needs the older page too: 15 + 50 = 65.
    EXPECT_GT(active().messages().size(), 50);
}

// Opening a session again costs what one page costs, however far back it was read: the session
// left behind keeps its newest page and the rows that exist only here, and the newest page loaded
// at the next opening is the same as ever.
TEST_F(ChatControllerTest, ASessionLeftKeepsItsNewestPageAndItsLocalRows)
{
    launch();
    // Ids b2 to b200 follow the b1 that SetUp put there, which gives 200 messages with different
    // ids and b200 as the newest.
    for (int i = 1; i < 200; ++i)
        backend->pages["B"].append(raw(QString("b%1").arg(i + 1), i % 2 ? "assistant" : "user",
            QString("b %1").arg(i), at(10 + i / 60, i % 60)));
    run(controller->selectSession("B"));
    // The transcript grows from 15 rows to 65, 115, 165 and then 200, where the last page brings
    // only 35 and the flag goes down.
    while (active().hasMoreOlderMessages())
        run(controller->loadOlderMessages(50));
    ASSERT_EQ(active().messages().size(), 200) << "every page read";
    ChatMessageDisplay local;
    // This id is in no page of the backend, so the row could not be loaded again. Its time, 09:00,
    // is before every other one: it sits at the far end from the newest page and survives only
    // because it is local.
    local.id = "stream_unsent";
    local.role = ChatRole::user;
    local.body = "typed before the oldest";
    local.createdAt = at(0);
    active().editMessages([&](QList<ChatMessageDisplay>& m) { m.prepend(local); });
    const QList<ChatMessageDisplay> read = active().messages();
    // A row read far back was shown with its parsed markdown.
    VorixChatMarkdownCachedParser::parse(read[1].body, read[1].id, VorixColorScheme::light);
    // The cache is shared by the whole process. Without a count above zero here, the zero expected
    // later would prove nothing.
    ASSERT_GT(VorixChatMarkdownCache::shared().count(), 0);

    run(controller->selectSession("C"));
    TranscriptStore* left = controller->registry()->store("B");
    QStringList kept;
    for (const ChatMessageDisplay& m : left->messages())
        kept.append(m.id);
    QStringList expected { "stream_unsent" };
    // read holds 201 rows, the local one at index 0 and each b-row at the index of its own number.
    // The loop therefore starts at 201 - 15 = 186 and takes b186 to b200.
    for (qsizetype i = read.size() - 15; i < read.size(); ++i)
        expected.append(read[i].id);
    EXPECT_EQ(kept, expected) << "the newest 15 in order, after the local row";
    // The cut rows still exist on the backend, so the flag has to come back up although it was
    // down when the session was left.
    EXPECT_TRUE(left->hasMoreOlderMessages());
    EXPECT_TRUE(
        QTest::qWaitFor([] { return VorixChatMarkdownCache::shared().count() == 0; }, 60000))
        << "the parses kept for the rows read there go a moment later";

    // Opened again: the kept rows show while the newest page is on its way, then it replaces them.
    backend->pageGates["B"] = std::make_shared<ChatFake::Gate>();
    auto selecting = controller->selectSession("B");
    // The 15 kept rows and the local one, shown while the gate still holds the new page back.
    EXPECT_EQ(active().messages().size(), 16);
    backend->pageGates["B"]->open();
    run(std::move(selecting));
    EXPECT_EQ(active().messages().last().id, "b200");
    EXPECT_TRUE(active().hasMoreOlderMessages()) << "the older pages can be read again";
}

// Cutting a session down on leaving is sound only when a backend can give the rows again. With
// none, the transcript in memory must be left alone.
TEST_F(ChatControllerTest, WithoutABackendASessionLeftKeepsEverything)
{
    // Built by hand, because make() puts the backend behind sessions and live events whatever its
    // arguments are.
    controller = std::make_unique<ChatController>(ChatController::Services {},
        ChatSessionDisplayState {}, QList<ChatSessionSummary> {}, dir.path());
    run(controller->selectSession("B"));
    QList<ChatMessageDisplay> messages;
    // Forty rows are well over the 15 that a session with a backend keeps when left, so a cut
    // would show in the count.
    for (int i = 0; i < 40; ++i) {
        ChatMessageDisplay message;
        message.id = QString("m%1").arg(i);
        message.role = i % 2 ? ChatRole::assistant : ChatRole::user;
        message.body = QString("m %1").arg(i);
        message.createdAt = at(1, i);
        messages.append(message);
    }
    active().setMessages(messages);
    run(controller->selectSession("C"));
    EXPECT_EQ(controller->registry()->store("B")->messages().size(), 40)
        << "the only copy of these messages";
}

// One composer serves all sessions, so a selection has to store the text of the session being left
// before it brings in that of the next. In the other order B's draft would overwrite what was
// typed in A.
TEST_F(ChatControllerTest, SelectionMovesTheDraftAndQueueBetweenSessions)
{
    launch();
    // B's queue and draft go straight to the pending store, as if saved earlier, while A's text
    // exists only in the composer until the selection saves it.
    controller->pendingStore()->setQueue("B", { QueuedFollowUp { "queued", {}, at(9) } });
    controller->pendingStore()->setDraft("B", "draft of B");
    controller->composerStore()->setDraft("typed in A");
    run(controller->selectSession("B"));
    EXPECT_EQ(controller->pendingStore()->snapshot("A").draft, QString("typed in A"));
    EXPECT_EQ(controller->composerStore()->draft(), QString("draft of B"));
    EXPECT_EQ(controller->composerStore()->activeSessionIDForDraft(), QString("B"));
    // B's queue waits for no reply of B: it goes out, and the draft stays as it was.
    QTRY_COMPARE_WITH_TIMEOUT(backend->streamRequests.size(), 1, 60000);
    // The first two fields of the logged request are the session and the text. The rest is cut off
    // here and not compared.
    EXPECT_EQ(backend->streamRequests.first().section(u'|', 0, 1), QString("B|queued"));
    // Sending has to take the entry out of the queue, or the same follow-up could go out twice.
    EXPECT_TRUE(controller->composerStore()->followUpQueue(QString("B")).isEmpty());
    EXPECT_EQ(controller->composerStore()->draft(), QString("draft of B"));
    EXPECT_EQ(backend->subscriptions.last(), std::optional<QString>("B"));
    EXPECT_EQ(controller->headerViewModel()->title(), QString("Beta"));
}

// A newest page replaces the rows that came from the backend, so each local row needs a reason to
// stay. A user row stays while the pending store still holds its request, and a reply stays while
// the page has no fuller copy of it.
TEST_F(ChatControllerTest, NewestPageKeepsOnlyLocalRowsTheBackendDoesNotHaveYet)
{
    launch();
    PendingMessageStore& pending = *controller->pendingStore();
    const auto local = [](QString id, ChatRole role, QString body, QDateTime time,
                           std::optional<QString> requestID = std::nullopt) {
        ChatMessageDisplay m;
        m.id = id;
        m.role = role;
        m.body = body;
        m.createdAt = time;
        m.requestID = requestID;
        return m;
    };
    using Status = PendingMessageStore::SendStatus;
    // The request id links three things: the row in the pending store, the local row that shows it
    // and the stored copy in the page. msg_gone is left out here on purpose, so its local row has
    // nothing behind it.
    pending.upsertRow("A", { "msg_stored", "stored now", {}, at(3), Status::sending, {} });
    pending.upsertRow("A", { "msg_unsent", "not yet", {}, at(4), Status::failed, {} });
    // How the six fare: stream_1 gives way to its stored copy, stream_2 stays because its request
    // is still pending, stream_3 goes because its request is not, stream_4 gives way to the longer
    // reply that begins with its text, stream_5 is empty and goes, and stream_6 matches nothing in
    // the page and stays.
    active().setMessages({
        local("stream_1", ChatRole::user, "stored now", at(3), "msg_stored"),
        local("stream_2", ChatRole::user, "not yet", at(4), "msg_unsent"),
        local("stream_3", ChatRole::user, "row gone", at(4), "msg_gone"),
        local("stream_4", ChatRole::assistant, "partial", at(5)),
        local("stream_5", ChatRole::assistant, "", at(5)),
        local("stream_6", ChatRole::assistant, "still streaming", at(6)),
    });
    backend->pages["A"].append(raw("a3", "user", "stored now", at(3), "msg_stored"));
    // Matched to "partial" by how the text begins, not by time: the stored copy is dated 09:03:30
    // and the local row 09:05.
    backend->pages["A"].append(raw("a4", "assistant", "partial and the rest", at(3, 30)));
    run(controller->selectSession("A"));
    // The kept local rows follow the page by their times: the page ends at 09:03:30, "not yet" is
    // from 09:04 and "still streaming" from 09:06.
    EXPECT_EQ(bodies(),
        QStringList(
            { "hello", "hi", "stored now", "partial and the rest", "not yet", "still streaming" }));
    EXPECT_FALSE(pending.containsRow("A", "msg_stored")) << "the stored copy acknowledges its row";
    EXPECT_TRUE(pending.containsRow("A", "msg_unsent"));
}

// A newest page without a single user message gives a reader no context, so the load goes on to
// older pages by itself, but only up to a limit.
TEST_F(ChatControllerTest, ToolOnlyPagesAreFilledUntilAUserMessageShows)
{
    QList<RawChatMessage> page;
    page.append(raw("u", "user", "start", at(0)));
    // The one user message is the oldest of 41. The newest 15 are t25 to t39 and the next 15 are
    // t10 to t24, so neither page reaches it.
    for (int i = 0; i < 40; ++i)
        page.append(raw(QString("t%1").arg(i), "assistant", QString("step %1").arg(i), at(1, i)));
    backend->pages["A"] = page;
    launch();
    // A is open since the launch already. Loading it again starts over from the newest page and
    // must not pile further pages on top of the first result.
    run(controller->selectSession("A"));
    EXPECT_EQ(active().messages().size(), 30) << "two pages of 15, then the limit stops it";
    EXPECT_TRUE(active().hasMoreOlderMessages());

    run(controller->loadOlderMessages(50));
    // Only 11 rows are left above the 30, so the 50 asked for bring 30 + 11 = 41 and the start of
    // the session.
    EXPECT_EQ(active().messages().size(), 41);
    EXPECT_EQ(active().messages().first().body, QString("start"));
    // The ceiling has to allow for what was read back, so it equals the 41 rows now held.
    EXPECT_EQ(active().effectiveCapCeiling(), 41);
    EXPECT_FALSE(active().hasMoreOlderMessages());
    EXPECT_FALSE(active().isLoadingOlderMessages());
}

// These changes show in the list before the backend answers. When it refuses, the row must return
// to what it was, and the error must name the action that failed.
TEST_F(ChatControllerTest, OptimisticChangesRollBackWithTheirErrorTexts)
{
    launch();
    backend->mutationError = QString("HTTP 409 refused");
    const QString refused = VorixL10n::text(VorixL10n::Key::errorRejected);
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<void>()> act;
        QString error;
    };
    // The changes are wrapped in functions because a task starts as soon as it is made. A list of
    // tasks would set off all five at once and mix up their rollbacks and errors.
    const QList<Case> cases = {
        { "rename", [&] { return controller->renameSession("B", "  New name \n"); },
            "rename failed: " + refused },
        { "emoji", [&] { return controller->setSessionEmoji("B", QString(" 🎉 ")); },
            "emoji change failed: " + refused },
        { "colour", [&] { return controller->setSessionColorLabel("B", SessionColorLabel::red); },
            "color change failed: " + refused },
        { "archive", [&] { return controller->archiveSession("B"); },
            "archive failed: " + refused },
        { "delete", [&] { return controller->deleteSession("B"); }, "delete failed: " + refused },
    };
    // A copy taken once, before the first case. Every case is compared with it, so a rollback that
    // leaves something behind also fails the cases after it.
    const ChatSessionSummary before = controller->sessionListStore()->sessions()[1];
    for (const Case& c : cases) {
        run(c.act());
        EXPECT_EQ(active().lastError(), c.error) << c.name;
        EXPECT_EQ(controller->sessionListStore()->sessions()[1], before) << c.name;
    }
    // The surrounding blanks are taken off before sending: "  New name \n" goes out as "New name"
    // and " 🎉 " as the bare emoji.
    EXPECT_EQ(backend->mutations.mid(0, 3),
        QStringList({ "rename B [New name]", "emoji B [🎉]", "color B red" }));
    // The second archive belongs to the delete case. Deleting asks for an archive first and goes
    // on to the delete even when the archive is refused.
    EXPECT_EQ(backend->mutations.mid(3), QStringList({ "archive B", "archive B", "delete B" }));
}

// A failure after a language switch is told in the new language, the action and the reason.
TEST_F(ChatControllerTest, FailuresAreToldInTheLanguageChosenLast)
{
    launch();
    // Set after the launch, so a controller that kept the language it started with would give the
    // wrong text in every case.
    LocaleSetting::instance().setLocale(VorixLocale::koKR);
    backend->mutationError = QString("HTTP 503 handler_failed");
    using VorixL10n::Key;
    // Names the language outright, so the expected text does not depend on the setting under test.
    const QString reason = VorixL10n::text(Key::errorServer, VorixLocale::koKR);
    const struct
    {
        const char* name;
        std::function<QCoro::Task<void>()> act;
        Key what;
    } cases[] = {
        { "rename", [&] { return controller->renameSession("B", "Other"); },
            Key::chatFailedRename },
        { "archive", [&] { return controller->archiveSession("B"); }, Key::chatFailedArchive },
        { "colour", [&] { return controller->setSessionColorLabel("B", SessionColorLabel::blue); },
            Key::chatFailedColor },
    };
    for (const auto& c : cases) {
        run(c.act());
        EXPECT_EQ(active().lastError(),
            VorixL10n::text(c.what, VorixLocale::koKR, { { u"reason", reason } }))
            << c.name;
        // The code in the backend's answer is not meant for readers and has to stay out of the
        // shown text.
        EXPECT_FALSE(active().lastError().value_or(QString()).contains("handler_failed"));
    }
    // The setting is shared by the whole process, so it is put back for the tests that run after
    // this one.
    LocaleSetting::instance().followSystem();
}

// A blank name, an emoji the row already has, and clearing an emoji or a colour that is not set
// must all end before the backend is asked.
TEST_F(ChatControllerTest, ChangesThatChangeNothingSendNothing)
{
    launch();
    // The emoji is set on the backend and read in by the reload, so B's row has it without any
    // change having been sent.
    backend->sessions[1].emoji = QString("🎉");
    run(controller->reloadSessionList(false));
    run(controller->renameSession("B", " \n "));
    run(controller->setSessionEmoji("B", QString("🎉")));
    run(controller->setSessionEmoji("A", QString("   ")));
    run(controller->setSessionColorLabel("A", std::nullopt));
    EXPECT_TRUE(backend->mutations.isEmpty());
    // An emoji loses its surrounding spaces but not a newline, so this input is not blank and goes
    // out as "\n". In a name the newline counts as blank too, as the rename above shows.
    run(controller->setSessionEmoji("B", QString(" \n")));
    EXPECT_EQ(backend->mutations, QStringList({ "emoji B [\n]" }));
}

// Creating, archiving and deleting can each leave the selection pointing at the wrong session. A
// new session becomes the open one, and an open session that goes away hands over to another.
TEST_F(ChatControllerTest, CreateArchiveAndDeleteKeepTheSelectionValid)
{
    launch();
    const auto created = run(controller->createSession());
    ASSERT_TRUE(created);
    EXPECT_EQ(selected(), created->id);
    EXPECT_EQ(controller->sessionListStore()->sessions().first().id, created->id);

    // B is opened first, so that archiving it takes away the open session and forces the selection
    // to move.
    run(controller->selectSession("B"));
    backend->sessions.removeAt(2); // B is now listed as archived by the backend
    backend->sessions[2].status = QString("archived");
    run(controller->archiveSession("B"));
    EXPECT_EQ(backend->mutations.last(), QString("archive B"));
    EXPECT_NE(selected(), QString("B"));
    // The list and the registry hold the selection separately. If they named different sessions,
    // the rows shown would not belong to the row marked in the sidebar.
    EXPECT_EQ(controller->registry()->activeSessionID(), selected());

    run(controller->deleteSession("A"));
    EXPECT_EQ(backend->mutations.mid(backend->mutations.size() - 2),
        QStringList({ "archive A", "delete A" }));
    EXPECT_EQ(active().lastError(), std::nullopt);
}

// Whether sessions can be changed depends on the object given as the sessions service, not on a
// separate entry: the same slot takes one that only reads and one that can also change.
TEST_F(ChatControllerTest, WithoutAMutatorChangesDoNothing)
{
    ChatController::Services services;
    auto provider = std::make_shared<ChatFake::Backend>();
    // Passes on the two reading calls and offers no others, so the controller finds nothing in it
    // that could create, rename or delete.
    struct ListOnly : ChatSessionProviding
    {
        std::shared_ptr<ChatFake::Backend> inner;
        QCoro::Task<QList<ChatSessionSummary>> listSessions() override
        {
            return inner->listSessions();
        }
        QCoro::Task<Vorix::ChatMessagesPage> messagesPage(
            QString id, qint64 n, std::optional<QString> c) override
        {
            return inner->messagesPage(id, n, c);
        }
    };
    auto listOnly = std::make_shared<ListOnly>();
    listOnly->inner = provider;
    services.sessionsAPI = listOnly;
    ChatController onlyList(services, ChatSessionDisplayState::withBackend(), {}, dir.path());
    EXPECT_FALSE(onlyList.hasSessionMutator());
    // Ends with no session and no failure to wait for, since there is nobody to send the request
    // to.
    EXPECT_EQ(run(onlyList.createSession()), std::nullopt);

    // Only the object in the slot differs from the first controller, so it alone decides the
    // answer.
    services.sessionsAPI = provider;
    ChatController both(services, ChatSessionDisplayState::withBackend(), {}, dir.path());
    EXPECT_TRUE(both.hasSessionMutator());
}

// A live message looks for its place in turn: a row with its id, then the local copy it confirms,
// and otherwise a position by time. Without the second step a sent message would show twice, once
// as typed and once as stored.
TEST_F(ChatControllerTest, LiveMessagesMergeByIdOptimisticCopyOrTime)
{
    launch();
    const auto localMessage = [](QString id, ChatRole role, QString body, QDateTime time) {
        ChatMessageDisplay m;
        m.id = id;
        m.role = role;
        m.body = body;
        m.createdAt = time;
        return m;
    };
    ChatMessageDisplay streaming
        = localMessage("stream_S", ChatRole::assistant, "Partial ans", at(10));
    streaming.isStreaming = true;
    streaming.streamingPhase = StreamingPhase::streaming;
    // Two user rows carry the same text, "same", at 09:08 and 09:09, so the text alone cannot tell
    // which of them a stored copy belongs to.
    active().setMessages({ localMessage("a1", ChatRole::user, "hello", at(1)),
        localMessage("stream_U1", ChatRole::user, "same", at(8)),
        localMessage("stream_U2", ChatRole::user, "same", at(9)), streaming });
    // Attachments are filed under the message id, so they must move along when the local id gives
    // way to the backend's.
    controller->pendingStore()->setComposeAttachments("A", "stream_U2",
        { ChatComposeAttachment {
            QUuid::createUuid(), ChatComposeAttachment::Kind::pastedImage, "data:," } });

    controller->mergeLiveMessage(raw("a1", "user", "hello edited", at(1)));
    // Dated 09:09:30, half a minute after stream_U2 and a minute and a half after stream_U1. It
    // replaces the later of the two and leaves the earlier one waiting for its own copy.
    controller->mergeLiveMessage(raw("m_user", "user", "same", at(9, 30)));
    // Begins with the "Partial ans" shown so far, which makes it the finished form of the
    // streaming row. That row is replaced and its streaming state has to end with it.
    controller->mergeLiveMessage(raw("m_reply", "assistant", "Partial answer, done", at(11)));
    // Matches no id and no local copy, so its time decides: 09:05 falls between a1 at 09:01 and
    // stream_U1 at 09:08.
    controller->mergeLiveMessage(raw("m_old", "system", "older", at(5)));
    // Has the same time as m_reply. On a tie the message that came later goes below, which keeps
    // the order of arrival.
    controller->mergeLiveMessage(raw("m_tie", "system", "tie", at(11)));

    QStringList ids;
    for (const ChatMessageDisplay& m : active().messages())
        ids.append(m.id);
    EXPECT_EQ(ids, QStringList({ "a1", "m_old", "stream_U1", "m_user", "m_reply", "m_tie" }));
    EXPECT_EQ(active().messages()[0].body, QString("hello edited"));
    EXPECT_EQ(active().messages()[3].createdAt, at(9, 30)) << "takes the backend's time";
    EXPECT_FALSE(active().messages()[4].isStreaming);
    EXPECT_EQ(active().messages()[4].streamingPhase, StreamingPhase::idle);
    EXPECT_EQ(active().composeAttachments("m_user").size(), 1);
}

// Live messages wait a moment so that a burst changes the transcript once. An event of another
// kind must first apply what is waiting, or the two would take effect in the wrong order.
TEST_F(ChatControllerTest, LiveEventsAreCoalescedAndFlushedBeforeOtherEvents)
{
    launch();
    QSignalSpy changes(&active(), &TranscriptStore::messagesChanged);
    backend->channel->push(ChatFake::appended("A", raw("n1", "assistant", "one", at(20))));
    backend->channel->push(ChatFake::appended("A", raw("n2", "assistant", "two", at(21))));
    // Must stay shorter than the batch wait, or the rows would already be there.
    QTest::qWait(10);
    EXPECT_EQ(bodies().size(), 2) << "waiting for the batch";
    QTRY_COMPARE_WITH_TIMEOUT(bodies().size(), 4, 60000);

    // Left waiting on purpose: the metadata event pushed right behind it has to bring it in early.
    backend->channel->push(ChatFake::appended("A", raw("n3", "assistant", "three", at(22))));
    Vorix::ChatSessionEvent::SessionMetadataUpdated update;
    update.sessionID = "B";
    update.title = QString("Renamed elsewhere");
    update.runningSince = Vorix::OptionalSentinel<QDateTime> { at(30) };
    backend->channel->push(Vorix::ChatSessionEvent { update });
    QTRY_COMPARE_WITH_TIMEOUT(controller->sessionListStore()->sessions()[1].title,
        std::optional<QString>("Renamed elsewhere"), 60000);
    EXPECT_EQ(bodies().size(), 5) << "the waiting message was applied first";
    EXPECT_EQ(controller->sessionListStore()->sessions()[1].runningSince, at(30));

    // Emptied first, so the title of the last event is not sent a second time.
    update = {};
    update.sessionID = "B";
    // An empty sentinel clears the running time, which the wait below looks for.
    update.runningSince = Vorix::OptionalSentinel<QDateTime> {};
    backend->channel->push(Vorix::ChatSessionEvent { update });
    backend->channel->push(
        Vorix::ChatSessionEvent { Vorix::ChatSessionEvent::MessagesCleared { "A", 5 } });
    QTRY_VERIFY_WITH_TIMEOUT(!controller->sessionListStore()->sessions()[1].runningSince, 60000);
    // That nothing happens can only be seen after a pause. The clear was pushed behind the
    // metadata event just seen, so a short wait is enough for it to arrive.
    QTest::qWait(20);
    EXPECT_EQ(bodies().size(), 5) << "an unexpected clear is dropped";
}

// Events are applied directly here, without the stream. Removing the open session is the hard
// case, since the list, the transcript and the subscription all have to move to another one.
TEST_F(ChatControllerTest, LifecycleEventsChangeRowsAndKeepTheSelectionWhole)
{
    launch();
    using Phase = Vorix::ChatSessionLifecyclePhase;
    using Change = Vorix::ChatSessionEvent::SessionLifecycleChanged;
    RawChatSessionSummary summary;
    summary.id = "N";
    summary.title = QString("From elsewhere");
    summary.type = QString("topic");
    controller->applyLive({ Change { "N", Phase::created, summary } });
    // The same creation again, as a repeated event would bring it. The row count of four below
    // allows for one new row only.
    controller->applyLive({ Change { "N", Phase::created, summary } });
    // No summary comes with this phase, so the row can only change its status and must keep the
    // rest.
    controller->applyLive({ Change { "B", Phase::archived, std::nullopt } });
    const auto& rows = controller->sessionListStore()->sessions();
    EXPECT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first().id, QString("N"));
    // B is at index 2 now, because N was put in front of A.
    EXPECT_EQ(
        controller->sessionListStore()->sessions()[2].status, std::optional<QString>("archived"));
    controller->applyLive({ Change { "B", Phase::restored, std::nullopt } });
    EXPECT_EQ(
        controller->sessionListStore()->sessions()[2].status, std::optional<QString>("active"));

    controller->applyLive({ Change { "A", Phase::deleted, std::nullopt } });
    // The selection moves at once to the first row left. The transcript and the subscription
    // follow through a load of their own, so those two are waited for.
    EXPECT_EQ(selected(), QString("N"));
    QTRY_COMPARE_WITH_TIMEOUT(
        controller->registry()->activeSessionID(), std::optional<QString>("N"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(backend->subscriptions.last(), std::optional<QString>("N"), 60000);
}

// Events sent while the stream was down are not repeated, so after a reconnect the controller has
// to read the messages again.
TEST_F(ChatControllerTest, ReconnectsBackOffThenResynchronise)
{
    backend->failSubscriptions = 3;
    launch();
    // Three refusals and the attempt that is accepted.
    QTRY_VERIFY_WITH_TIMEOUT(backend->subscriptions.size() >= 4, 60000);
    // Added to the backend's page and not pushed as an event, so it can show only through the
    // reading that follows the reconnect.
    backend->pages["A"].append(raw("late", "assistant", "arrived while away", at(40)));
    backend->channel->push(ChatFake::StreamEnd {});
    QTRY_VERIFY_WITH_TIMEOUT(bodies().contains("arrived while away"), 60000);
}

TEST_F(ChatControllerTest, OnlyRefusedConnectsGrowTheBackOff)
{
    // The fixture's timings: first reconnect after 20 ms, at most 200 ms.
    backend->failSubscriptions = 5;
    // Collects the waits the controller announces. Comparing those is exact, whereas measured
    // times would vary with the load on the machine.
    QList<int> delays;
    // The signal is connected before the load, since the first refusal can come as soon as live
    // events start.
    make();
    QObject::connect(controller.get(), &ChatController::liveEventsReconnectScheduled,
        [&](int ms) { delays.append(ms); });
    run(controller->loadAtLaunch());
    // One loop from the launch: five refusals, then the connection that is accepted.
    QTRY_COMPARE_WITH_TIMEOUT(backend->subscriptions.size(), 6, 60000);
    ASSERT_EQ(delays.size(), 5);
    // The wait doubles from 20 ms: 40, 80, 160. The fifth would be 320 ms and is held at the 200
    // ms cap.
    EXPECT_EQ(delays, QList<int>({ 20, 40, 80, 160, 200 })) << "refused connects in a row";
    // Accepted connections that then break without a single event: each is a working
    // connection, so the wait starts from the beginning again.
    for (int i = 0; i < 3; ++i)
        backend->channel->push(ChatFake::StreamFailure { QStringLiteral("connection reset") });
    // Five waits after refusals and three after broken connections.
    QTRY_COMPARE_WITH_TIMEOUT(delays.size(), 8, 60000);
    EXPECT_EQ(delays.mid(5), QList<int>({ 20, 20, 20 }));
}

// A live event says a session was active just now, which moves its row up; a list the backend
// read before that (or a list that lags its events) comes after it with the older time. The row
// keeps its place and what the event brought through the quiet reload, the reconnect's refresh
// and the return to the window, and moves again only for newer news.
TEST_F(ChatControllerTest, ALiveEventThenAnOlderListKeepTheOrder)
{
    // By time D at 09:10 comes before B at 09:05, which gives the A,D,B expected at the start.
    backend->sessions[1].lastActiveAt = at(5);
    backend->sessions.append(session("D", "Delta"));
    backend->sessions.last().lastActiveAt = at(10);
    launch();
    SessionListStore* store = controller->sessionListStore();
    // Reads the order through the sidebar's own factory, so it tests what is shown. Only the my
    // tab is asked for, which leaves C out.
    const auto order = [store] {
        QStringList ids;
        for (const SidebarSessionFactory::Entry& entry :
            SidebarSessionFactory::entries(store->sessions(), SidebarSessionTab::my))
            ids.append(entry.id);
        return ids.join(u',').toStdString();
    };
    ASSERT_EQ(order(), "A,D,B");
    const auto row
        = [store](const QString& id) { return store->sessions()[store->indexOfSession(id)]; };

    Vorix::ChatSessionEvent::SessionMetadataUpdated update;
    update.sessionID = "B";
    // 09:30 is later than D's 09:10, so B moves above D. The backend's list still says 09:05 and
    // will keep saying so in the reloads below.
    update.lastActiveAt = at(30);
    update.messageCount = 4;
    update.runningSince = Vorix::OptionalSentinel<QDateTime> { at(30) };
    controller->applyLive({ update });
    ASSERT_EQ(order(), "A,B,D");
    // Every order the sidebar is given from now on.
    std::vector<std::string> shown;
    // Recording at every change also catches an order that is wrong for a moment and right again
    // by the end.
    auto watch = std::make_unique<QObject>();
    QObject::connect(
        store, &SessionListStore::sessionsChanged, watch.get(), [&] { shown.push_back(order()); });

    run(controller->reloadSessionList(true));
    const int listed = backend->listCalls;
    backend->channel->push(ChatFake::StreamEnd {});
    QTRY_VERIFY_WITH_TIMEOUT(backend->listCalls > listed, 60000);
    // The call is counted when the list is asked for, so one more turn lets the answer be applied
    // before the next step.
    QTest::qWait(0);
    controller->didBecomeActive();
    QTRY_VERIFY_WITH_TIMEOUT(backend->listCalls >= listed + 3, 60000);
    QTest::qWait(0);
    for (const std::string& step : shown)
        EXPECT_EQ(step, "A,B,D");
    EXPECT_EQ(order(), "A,B,D");
    EXPECT_EQ(row("B").lastActiveAt, at(30));
    EXPECT_EQ(row("B").messageCount, 4);
    EXPECT_EQ(row("B").runningSince, at(30));
    // Ends the recording, because from here on the order is meant to change.
    watch.reset();

    // Newer news from the list does move rows, and replaces what the event brought.
    backend->sessions[3].lastActiveAt = at(40);
    run(controller->reloadSessionList(true));
    // D's 09:40 from the list is later than the 09:30 B got from the event.
    EXPECT_EQ(order(), "A,D,B");
    backend->sessions[1].lastActiveAt = at(50);
    backend->sessions[1].messageCount = 6;
    run(controller->reloadSessionList(true));
    EXPECT_EQ(order(), "A,B,D");
    EXPECT_EQ(row("B").messageCount, 6);
    // The list's 09:50 is later than the event's 09:30, so its row wins as a whole. It carries no
    // running time, and the one from the event goes.
    EXPECT_EQ(row("B").runningSince, std::nullopt);
}

// After a failed launch the controller keeps trying without being asked. The error stays in view
// during the retries, which would otherwise make it flicker, and goes with the first success.
TEST_F(ChatControllerTest, AFailedLaunchIsRetriedUntilALoadSucceeds)
{
    backend->listError = QString("HTTP 502");
    make();
    run(controller->loadAtLaunch());
    const QString serverText = VorixL10n::text(VorixL10n::Key::errorServer);
    EXPECT_EQ(active().lastError(), serverText);
    const int lists = backend->listCalls;
    // Nothing in the test asks for these two lists, so they can only be the controller's own
    // retries.
    QTRY_VERIFY_WITH_TIMEOUT(backend->listCalls >= lists + 2, 60000);
    EXPECT_EQ(active().lastError(), serverText) << "kept while the retries fail";
    EXPECT_FALSE(active().isLoading()) << "the retries run quietly";
    backend->listError.reset();
    QTRY_VERIFY_WITH_TIMEOUT(controller->didLoadAtLaunch(), 60000);
    EXPECT_EQ(active().lastError(), std::nullopt);
    EXPECT_EQ(bodies(), QStringList({ "hello", "hi" }));
    QTRY_VERIFY_WITH_TIMEOUT(!backend->subscriptions.isEmpty(), 60000);
    const int after = backend->listCalls;
    // A retry still scheduled would show as another list call within this pause.
    QTest::qWait(100);
    EXPECT_EQ(backend->listCalls, after) << "no retry after a success";
}

// The session list fails at launch while a new session is being made, and that fails too: the
// launch's failed answer, dropped for the change under way, says nothing of a later load, so the
// launch is tried again; once the backend answers, a session is open and no failure stays.
TEST_F(ChatControllerTest, ALaunchFailedDuringAFailedCreateIsTriedAgain)
{
    backend->listError = QString("HTTP 502");
    backend->mutationError = QString("HTTP 502");
    // Holds the launch's list back, so the failed create falls in the middle of the launch.
    backend->listGate = std::make_shared<ChatFake::Gate>();
    make();
    // Started on its own instead of with run(), which would wait for a list that the closed gate
    // never lets through.
    Vorix::startDetached(controller.get(), [this] { return controller->loadAtLaunch(); });
    QTRY_COMPARE_WITH_TIMEOUT(backend->listCalls, 1, 60000);
    EXPECT_EQ(run(controller->createSession()), std::nullopt);
    backend->listGate->open();
    const int failedLists = backend->listCalls;
    // Waits until the launch's failed answer has been taken in, so that the flag is checked after
    // it and not before.
    QTRY_VERIFY_WITH_TIMEOUT(controller->sessionListLoadsRunning() == 0, 60000);
    EXPECT_FALSE(controller->didLoadAtLaunch()) << "a failed answer is no finished launch";

    backend->listError.reset();
    backend->mutationError.reset();
    QTRY_VERIFY_WITH_TIMEOUT(controller->didLoadAtLaunch(), 60000);
    // A further list call shows that the launch was run again and not merely marked as done.
    EXPECT_GT(backend->listCalls, failedLists);
    QTRY_COMPARE_WITH_TIMEOUT(selected(), std::optional<QString>("A"), 60000);
    EXPECT_EQ(bodies(), QStringList({ "hello", "hi" }));
    EXPECT_EQ(active().lastError(), std::nullopt);
}

// A gap longer than one page must be closed completely: reading only the newest page would leave a
// hole between the old rows and the new ones.
TEST_F(ChatControllerTest, AReconnectShowsEveryMissedMessageOnce)
{
    for (int i = 0; i < 10; ++i)
        backend->pages["A"].append(raw(QString("old%1").arg(i), i % 2 ? "assistant" : "user",
            QString("old %1").arg(i), at(10, i)));
    launch();
    QTRY_COMPARE_WITH_TIMEOUT(backend->subscriptions.size(), 1, 60000);
    // 40 messages while the stream is away: more than one page.
    for (int i = 0; i < 40; ++i)
        backend->pages["A"].append(raw(QString("new%1").arg(i), i % 2 ? "assistant" : "user",
            QString("new %1").arg(i), at(20 + i / 60, i % 60)));
    backend->channel->push(ChatFake::StreamFailure { QStringLiteral("gone") });
    // "new 39" is in the newest page, which reaches back only to "new 25". If that page were shown
    // before the gap behind it was filled, the counts below would miss the earlier ones.
    QTRY_VERIFY_WITH_TIMEOUT(bodies().contains("new 39"), 60000);
    QStringList ids;
    for (const ChatMessageDisplay& m : active().messages())
        ids.append(m.id);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ids.count(QString("new%1").arg(i)), 1) << i;
    EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size()) << "none twice";
    const qsizetype first = ids.indexOf("new0");
    ASSERT_GE(first, 0);
    // Taking everything from new0 to the end also shows that no other row comes between the new
    // ones or after them.
    EXPECT_EQ(ids.mid(first), [] {
        QStringList expected;
        for (int i = 0; i < 40; ++i)
            expected.append(QString("new%1").arg(i));
        return expected;
    }()) << "in order";
}

// The live loop waits on the stream for as long as the controller lives. Once the controller is
// gone, an ending stream must not start another connection.
TEST_F(ChatControllerTest, DestroyingTheControllerEndsItsLiveLoop)
{
    launch();
    const qsizetype subscriptions = backend->subscriptions.size();
    controller.reset();
    backend->channel->push(ChatFake::StreamEnd {});
    // Longer than the 20 ms before a first reconnect, so a loop still running would have
    // subscribed again by now.
    QTest::qWait(100);
    EXPECT_EQ(backend->subscriptions.size(), subscriptions);
}

// A return to the window reads the list and the open session again without any sign of loading,
// and a failure of that list is not shown either.
TEST_F(ChatControllerTest, ReturningToTheForegroundRefreshesQuietly)
{
    launch();
    backend->sessions.prepend(session("D", "Delta", "main"));
    backend->pages["A"].append(raw("new", "assistant", "while away", at(50)));
    controller->didEnterBackground();
    EXPECT_TRUE(controller->lastBackgroundedAt());
    backend->listError.reset();
    // Counts every change of the loading state, so even a short flash of the indicator would be
    // noticed.
    QSignalSpy loading(&active(), &TranscriptStore::isLoadingChanged);
    controller->didBecomeActive();
    QTRY_VERIFY_WITH_TIMEOUT(bodies().contains("while away"), 60000);
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(controller->sessionListStore()->sessions().size(), 4);

    // Here the list fails, not a messages page. Nobody asked for this refresh, so the reader is
    // not told, unlike after a failed launch.
    backend->listError = QString("offline");
    controller->didBecomeActive();
    QTest::qWait(50);
    EXPECT_EQ(active().lastError(), std::nullopt);
}

// The window's activation comes while the first page is on its way: the session never shows as
// loaded and empty in between.
TEST_F(ChatControllerTest, ARefreshDuringTheFirstLoadNeverShowsTheSessionEmpty)
{
    make();
    backend->pageGates["A"] = std::make_shared<ChatFake::Gate>();
    auto launching = controller->loadAtLaunch();
    // The refresh has to meet a page that is already asked for, so the test goes on only once the
    // request is out.
    QTRY_VERIFY_WITH_TIMEOUT(backend->pageRequests.contains("A"), 60000);
    ASSERT_TRUE(active().isLoading());
    TranscriptStore* store = &active();
    bool shownEmpty = false;
    // Either signal could bring about the empty state, so both run this check. Once true, the
    // result stays true.
    const auto check = [&] { shownEmpty |= !store->isLoading() && store->messages().isEmpty(); };
    // The watch ends with this test's body: the controller goes later, with the fixture.
    QObject watch;
    QObject::connect(store, &TranscriptStore::isLoadingChanged, &watch, check);
    QObject::connect(store, &TranscriptStore::messagesChanged, &watch, check);

    controller->didBecomeActive();
    QTest::qWait(20);
    backend->pageGates["A"]->open();
    run(std::move(launching));
    // The refresh has a load of its own that may end after the launch, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(bodies(), QStringList({ "hello", "hi" }), 60000);
    EXPECT_FALSE(active().isLoading());
    EXPECT_FALSE(shownEmpty);
}

// A reader far back in a session who leaves the window and comes back keeps the pages read, so
// keeps their place; the older pages go on from where they stopped. Only a newest page that does
// not reach back to what is held (more than a page came meanwhile) replaces it.
TEST_F(ChatControllerTest, ReturningToTheForegroundKeepsTheOlderPagesRead)
{
    const struct
    {
        int arrived;
        bool keeps;
    } cases[] = { { 3, true }, { 20, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrived);
        // Clears SetUp's row as well as those of the last round, so the ids b0 to b199 are unique.
        // launch() then builds a new controller for the round.
        backend->pages["B"].clear();
        for (int i = 0; i < 200; ++i)
            backend->pages["B"].append(raw(QString("b%1").arg(i), i % 2 ? "assistant" : "user",
                QString("b %1").arg(i), at(10 + i / 60, i % 60)));
        launch();
        run(controller->selectSession("B"));
        run(controller->loadOlderMessages(50));
        run(controller->loadOlderMessages(50));
        QStringList read;
        for (const ChatMessageDisplay& m : active().messages())
            read.append(m.id);
        // 15 rows from the newest page and twice 50 older ones, which reach back to b85.
        ASSERT_EQ(read.size(), 115);

        // With 3 new messages the newest page is b188 to b199 and n0 to n2, which meets the rows
        // held. With 20 it is n5 to n19, which touches none of them, and joining the two would
        // hide a gap.
        for (int i = 0; i < c.arrived; ++i)
            backend->pages["B"].append(
                raw(QString("n%1").arg(i), "assistant", QString("new %1").arg(i), at(20, i)));
        controller->didEnterBackground();
        controller->didBecomeActive();
        const QString newest = QString("new %1").arg(c.arrived - 1);
        QTRY_VERIFY_WITH_TIMEOUT(bodies().contains(newest), 60000);
        // Leaves time for a further load to change the rows, so what is compared is the settled
        // state.
        QTest::qWait(20);
        QStringList ids;
        for (const ChatMessageDisplay& m : active().messages())
            ids.append(m.id);
        EXPECT_TRUE(active().hasMoreOlderMessages());
        if (!c.keeps) {
            EXPECT_EQ(ids.size(), 15) << "the newest page alone";
            continue;
        }
        EXPECT_EQ(ids.mid(0, read.size()), read) << "every page read, in order";
        EXPECT_EQ(ids.size(), read.size() + c.arrived);

        // The older end must still be where it was, although rows were added at the newer end. The
        // next page is therefore b35 to b84.
        run(controller->loadOlderMessages(50));
        QStringList after;
        for (const ChatMessageDisplay& m : active().messages())
            after.append(m.id);
        EXPECT_EQ(QSet<QString>(after.cbegin(), after.cend()).size(), after.size()) << "none twice";
        EXPECT_EQ(after.mid(after.size() - ids.size()), ids) << "older rows come above";
        EXPECT_TRUE(after.contains("b84")) << "the page just before the oldest one read";
    }
}

// The offline controller has no backend: its transcript is built in, and the launch load must
// still finish instead of waiting for an answer.
TEST(ChatControllerOffline, ShowsTheWelcomeTranscript)
{
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller(ChatController::offline(dir.path()));
    EXPECT_EQ(controller->headerViewModel()->title(), QString("Home Session"));
    const auto& messages = controller->activeTranscript()->messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].role, ChatRole::assistant);
    EXPECT_TRUE(messages[0].body.startsWith("Welcome to the native Vorix client."));
    ASSERT_EQ(messages[0].toolCalls.size(), 1);
    EXPECT_EQ(messages[0].toolCalls[0].name, QString("read_file"));
    EXPECT_EQ(messages[0].toolCalls[0].summary, QString("Tool-call rendering placeholder."));
    EXPECT_FALSE(messages[0].segments.has_value());
    EXPECT_FALSE(controller->activeTranscript()->localToolsAvailable());
    const auto again = ChatController::welcomeState();
    // The ids are made anew with each call, so two welcome transcripts never share a message or
    // tool call id.
    EXPECT_NE(again.messages[0].id, messages[0].id);
    EXPECT_NE(again.messages[0].toolCalls[0].id, messages[0].toolCalls[0].id);
    QCoro::waitFor(controller->loadAtLaunch());
    EXPECT_TRUE(controller->didLoadAtLaunch());
}

} // namespace

namespace {

// Sample data only. Selecting another session changes the title from the list, and with no backend
// to ask its transcript stays empty.
TEST(ChatControllerPreview, HoldsSampleSessionsWithoutABackend)
{
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller(ChatController::preview(dir.path()));
    EXPECT_EQ(controller->sessionListStore()->sessions().size(), 3);
    EXPECT_EQ(controller->headerViewModel()->title(), QString("Main"));
    EXPECT_EQ(controller->activeTranscript()->messages().size(), 2);
    QCoro::waitFor(controller->selectSession("preview-trip"));
    EXPECT_EQ(controller->headerViewModel()->title(), QString("Trip to Lisbon"));
    EXPECT_TRUE(controller->activeTranscript()->messages().isEmpty());
}

} // namespace

// The open tab is the user's: a refresh (a reload, a reconnect's resynchronisation, a live
// update) that leaves the selected session on its tab keeps the tab the user opened, and the tab
// follows the selected session only when that session itself moves to another tab.
TEST_F(ChatControllerTest, TheTabTheUserOpenedSurvivesRefreshes)
{
    launch();
    SessionListStore* store = controller->sessionListStore();
    ASSERT_EQ(selected(), QString("A"));
    ASSERT_EQ(store->selectedSidebarTab(), SidebarSessionTab::my);
    // The tab now differs from that of the open session A, so any refresh that put the tab back to
    // A's would be seen.
    controller->selectSidebarTab(SidebarSessionTab::agent);

    using Phase = Vorix::ChatSessionLifecyclePhase;
    using Change = Vorix::ChatSessionEvent::SessionLifecycleChanged;
    // Three rounds make the statuses change in both directions: idle, running, idle.
    for (int round = 0; round < 3; ++round) {
        // Other sessions flip between running and idle; the open one changes too, on its tab.
        backend->sessions[2].status = round % 2 ? QString("running") : QString("idle");
        backend->sessions[0].title = QString("Alpha %1").arg(round);
        run(controller->reloadSessionList(true));
        EXPECT_EQ(store->selectedSidebarTab(), SidebarSessionTab::agent) << "reload " << round;

        const int listed = backend->listCalls;
        backend->channel->push(ChatFake::StreamEnd {});
        // The reconnect reads the list again; its answer is applied in the same turn.
        QTRY_VERIFY_WITH_TIMEOUT(backend->listCalls > listed, 60000);
        QTest::qWait(0);
        EXPECT_EQ(store->selectedSidebarTab(), SidebarSessionTab::agent) << "reconnect " << round;

        Vorix::ChatSessionEvent::SessionMetadataUpdated update;
        update.sessionID = "A";
        update.status = round % 2 ? QString("running") : QString("active");
        controller->applyLive({ update });
        // The next round's reload lists B as the backend has it, not archived, so B changes tabs
        // again and again while the open tab must stay.
        controller->applyLive({ Change { "B", Phase::archived, std::nullopt } });
        EXPECT_EQ(store->selectedSidebarTab(), SidebarSessionTab::agent) << "live " << round;
    }

    // The open session itself moves: archived elsewhere, then restored.
    backend->sessions[0].status = QString("archived");
    run(controller->reloadSessionList(true));
    EXPECT_EQ(store->selectedSidebarTab(), SidebarSessionTab::archived);
    // Moves the tab away from A once more, so that the restore has something to change.
    controller->selectSidebarTab(SidebarSessionTab::agent);
    controller->applyLive({ Change { "A", Phase::restored, std::nullopt } });
    EXPECT_EQ(store->selectedSidebarTab(), SidebarSessionTab::my);
    // Selecting a session opens its tab.
    controller->selectSidebarTab(SidebarSessionTab::archived);
    run(controller->selectSession("C"));
    EXPECT_EQ(store->selectedSidebarTab(), SidebarSessionTab::agent);
}

// A reload brings every message of the newest page again, as a fresh copy of its text. A message
// whose text did not change keeps the one the transcript holds, so a reply of megabytes is never
// held twice and its rows and pieces are not compared or cut again; a changed one takes the new.
TEST_F(ChatControllerTest, AReloadKeepsTheTextOfAnUnchangedMessage)
{
    // Each line has 32 characters, which makes 64,000 in all.
    const QString reply = QStringLiteral("A long answer, line after line.\n").repeated(2000);
    const QString thought = QStringLiteral("Thinking it over.\n").repeated(500);
    // Carries its text as blocks too, thinking first, so that the pieces of a message are tested
    // along with its body.
    RawChatMessage blocks = raw("a3", "assistant", reply, at(3));
    blocks.contentBlocks
        = QList<AssistantSegment> { ThinkingSegment { thought }, TextSegment { reply } };
    backend->pages["A"].append(raw("a4", "user", "and then?", at(4)));
    backend->pages["A"].append(raw("a5", "assistant", reply, at(5)));
    // Put behind a2, where its time of 09:03 belongs, since the page is kept oldest first.
    backend->pages["A"].insert(2, blocks);
    launch();
    ASSERT_EQ(active().messages().size(), 5);
    // What the transcript holds: each text's own characters.
    const auto texts = [this] {
        // QString shares its characters between copies, so an equal address means one text in
        // memory, while comparing the strings would also accept a second copy.
        QList<const QChar*> out;
        for (const ChatMessageDisplay& message : active().messages()) {
            out.append(message.body.constData());
            // value_or returns a copy of the list, but its strings share their characters with the
            // message's, so the addresses stay good after the copy is gone.
            for (const AssistantSegment& segment :
                message.segments.value_or(QList<AssistantSegment> {}))
                out.append(segment.asText() ? segment.asText()->text.constData()
                                            : segment.asThinking()->text.constData());
        }
        return out;
    };
    const QList<const QChar*> before = texts();
    // The backend answers with copies of the same texts, and one message changed.
    for (RawChatMessage& message : backend->pages["A"]) {
        // This constructor copies the characters. Plain assignment would share them, and the
        // addresses would match whether or not the transcript kept its own text.
        message.content = QString(message.content.constData(), message.content.size());
        if (message.contentBlocks)
            message.contentBlocks = QList<AssistantSegment> {
                ThinkingSegment { QString(thought.constData(), thought.size()) },
                TextSegment { QString(reply.constData(), reply.size()) }
            };
    }
    backend->pages["A"][1].content = QStringLiteral("hi again");

    run(controller->reloadSessionList(true));
    // One request from the launch and one from the reload, which shows that the page really was
    // read again.
    ASSERT_EQ(backend->pageRequests.count("A"), 2);
    // The contents are checked first, because equal addresses say nothing about whether the right
    // text is shown.
    EXPECT_EQ(bodies(), QStringList({ "hello", "hi again", reply, "and then?", reply }));
    const QList<const QChar*> after = texts();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (i == 1 || i == 2)
            EXPECT_NE(after[i], before[i]) << "the changed message shows its new text";
        else
            EXPECT_EQ(after[i], before[i]) << "text " << i << " is held once";
    }
}
