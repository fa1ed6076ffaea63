// The chat stores publish exactly their real changes: plain writes compare, in-place edits always
// notify. And the small rules of each store: cap ceiling, selection, header title, emoji counts.
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/HeaderViewModel.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Support/UserDefaults.h"

#include "FakeChatBackend.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The creation time is fixed, so two messages built from the same ID and body compare equal. With
// the current time instead, the "equal messages" case could see a difference that no test asked
// for.
ChatMessageDisplay message(const QString& id, const QString& body)
{
    ChatMessageDisplay m;
    m.id = id;
    m.body = body;
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return m;
}

// One row of the tables below. The action takes a plain QObject so that the same row type serves
// three unrelated stores; the wrapper around each action casts back to the real one.
struct NotifyCase
{
    const char* name;
    std::function<void(QObject*)> act;
    // Holds the text made by SIGNAL(), since the signal is picked from the row at run time. It is
    // matched against the declared signature, argument types included, so it has to change
    // together with the store's declaration.
    const char* signal;
    // Compared with "at least one signal", so a row does not pin how many times the signal fires.
    bool notifies;
};

// Each row gets a fresh store with a known start and a spy attached after construction, so it
// counts only what its own action raises. Rows can therefore be added or reordered freely. An
// action that writes the starting value again must stay silent, while an edit with an empty
// function must still notify, because an edit is not compared.
TEST(ChatStores, PlainWritesNotifyOnlyOnChangeAndEditsAlways)
{
    // Declared before the pending store, so the directory outlives it: locals are destroyed in
    // reverse order.
    QTemporaryDir dir;
    PendingMessageStore pending(dir.path());
    const QList<ChatMessageDisplay> two = { message("a", "one"), message("b", "two") };
    QList<ChatMessageDisplay> twoChanged = two;
    // Writing through the index detaches this copy, so the list it came from keeps its old value.
    // ID and body stay equal, which means a comparison of those two alone would miss the change.
    twoChanged[1].liveReasoning = QStringLiteral("x");
    const auto attachment = ChatComposeAttachment { QUuid::createUuid(),
        ChatComposeAttachment::Kind::pastedImage, QStringLiteral("data:image/png;base64,AA") };
    const QueuedFollowUp followUp { QStringLiteral("next"), {}, QDateTime::currentDateTimeUtc() };

    // The inner lambda copies the action because the parameter is gone once the wrapper returns.
    // The cast is unchecked, so a row wrapped here may only be run on a TranscriptStore; the same
    // holds for the two wrappers below and their stores.
    const auto transcript = [&](std::function<void(TranscriptStore&)> act) {
        return [act](QObject* o) { act(*static_cast<TranscriptStore*>(o)); };
    };
    const auto composer = [&](std::function<void(ComposerStore&)> act) {
        return [act](QObject* o) { act(*static_cast<ComposerStore*>(o)); };
    };
    const auto list = [&](std::function<void(SessionListStore&)> act) {
        return [act](QObject* o) { act(*static_cast<SessionListStore*>(o)); };
    };

    // The actions capture the lists above by reference and so must run within this test. In the
    // last row the store holds 2 messages, well under the starting ceiling of 40, so raising the
    // cap changes nothing.
    const QList<NotifyCase> transcriptCases = {
        { "equal messages", transcript([&](auto& s) { s.setMessages(two); }),
            SIGNAL(messagesChanged(qsizetype)), false },
        { "one field differs", transcript([&](auto& s) { s.setMessages(twoChanged); }),
            SIGNAL(messagesChanged(qsizetype)), true },
        { "edit of the list", transcript([&](auto& s) { s.editMessages([](auto&) {}); }),
            SIGNAL(messagesChanged(qsizetype)), true },
        { "edit of one message", transcript([&](auto& s) { s.editMessage(0, [](auto&) {}); }),
            SIGNAL(messagesChanged(qsizetype)), true },
        { "same error", transcript([&](auto& s) { s.setLastError(std::nullopt); }),
            SIGNAL(lastErrorChanged()), false },
        { "new error", transcript([&](auto& s) {
             s.setLastError(UserErrorMessage::plain(QStringLiteral("e")));
         }),
            SIGNAL(lastErrorChanged()), true },
        { "same loading", transcript([&](auto& s) { s.setIsLoading(false); }),
            SIGNAL(isLoadingChanged()), false },
        { "cap below ceiling", transcript([&](auto& s) { s.raiseCapToLoadedCount(); }),
            SIGNAL(effectiveCapCeilingChanged()), false },
    };
    for (const NotifyCase& c : transcriptCases) {
        TranscriptStore store(QStringLiteral("s"), &pending, two);
        QSignalSpy spy(&store, c.signal);
        c.act(&store);
        EXPECT_EQ(spy.count() > 0, c.notifies) << c.name;
    }

    // The rows that write an empty set, map or list count as equal because a new composer starts
    // with none. The pending store is the exception among the setters: handing back the very same
    // pointer is still expected to signal.
    const QList<NotifyCase> composerCases = {
        { "same draft", composer([](auto& s) { s.setDraft(QStringLiteral("d")); }),
            SIGNAL(draftChanged()), false },
        { "new draft", composer([](auto& s) { s.setDraft(QStringLiteral("e")); }),
            SIGNAL(draftChanged()), true },
        { "equal streaming set", composer([](auto& s) { s.setStreamingSessionIDs({}); }),
            SIGNAL(streamingSessionIDsChanged()), false },
        { "edit of the streaming set",
            composer([](auto& s) { s.editStreamingSessionIDs([](auto&) {}); }),
            SIGNAL(streamingSessionIDsChanged()), true },
        { "equal queues", composer([](auto& s) { s.setQueuedFollowUps({}); }),
            SIGNAL(queuedFollowUpsChanged()), false },
        { "new queue", composer([&](auto& s) {
             s.setQueuedFollowUps({ { QStringLiteral("s"), { followUp } } });
         }),
            SIGNAL(queuedFollowUpsChanged()), true },
        { "edit of the queues", composer([](auto& s) { s.editQueuedFollowUps([](auto&) {}); }),
            SIGNAL(queuedFollowUpsChanged()), true },
        { "equal attachments", composer([](auto& s) { s.setPendingAttachments({}); }),
            SIGNAL(pendingAttachmentsChanged()), false },
        { "new attachment", composer([&](auto& s) { s.setPendingAttachments({ attachment }); }),
            SIGNAL(pendingAttachmentsChanged()), true },
        { "same pending store", composer([&](auto& s) { s.setPendingStore(s.pendingStore()); }),
            SIGNAL(pendingStoreChanged()), true },
        { "focus", composer([](auto& s) { s.refreshFocus(); }), SIGNAL(composerFocusTokenChanged()),
            true },
    };
    for (const NotifyCase& c : composerCases) {
        // The starting draft is "d", so the row that writes "d" is silent and the row that writes
        // "e" notifies.
        ComposerStore store(QStringLiteral("d"));
        QSignalSpy spy(&store, c.signal);
        c.act(&store);
        EXPECT_EQ(spy.count() > 0, c.notifies) << c.name;
    }

    const QList<ChatSessionSummary> rows
        = { ChatFake::session("a", "A"), ChatFake::session("b", "B") };
    QList<ChatSessionSummary> rowsChanged = rows;
    // Only this count differs from the starting rows; IDs and titles match, so the comparison has
    // to cover the whole summary.
    rowsChanged[1].activityCount = 4;
    const QList<NotifyCase> listCases = {
        { "equal rows", list([&](auto& s) { s.setSessions(rows); }), SIGNAL(sessionsChanged()),
            false },
        { "one field differs", list([&](auto& s) { s.setSessions(rowsChanged); }),
            SIGNAL(sessionsChanged()), true },
        { "edit of the rows", list([](auto& s) { s.editSessions([](auto&) {}); }),
            SIGNAL(sessionsChanged()), true },
        { "same tab", list([](auto& s) { s.setSelectedSidebarTab(SidebarSessionTab::my); }),
            SIGNAL(selectedSidebarTabChanged()), false },
        { "same selection", list([](auto& s) { s.setSelectedSessionID(QStringLiteral("a")); }),
            SIGNAL(selectedSessionIDChanged()), false },
        { "equal model selection", list([](auto& s) { s.setModelSelection({}); }),
            SIGNAL(modelSelectionChanged()), false },
    };
    for (const NotifyCase& c : listCases) {
        // Starts with "a" selected, the value that the "same selection" row writes again.
        SessionListStore store(rows, QStringLiteral("a"));
        QSignalSpy spy(&store, c.signal);
        c.act(&store);
        EXPECT_EQ(spy.count() > 0, c.notifies) << c.name;
    }
}

// The registry creates a store on the first request for an ID and hands out the same pointer
// afterwards. Asking for a store does not make it active; only activate() does, and repeating it
// for the same ID raises no second signal.
TEST(ChatStores, RegistryMakesOneStorePerSessionAndActivates)
{
    QTemporaryDir dir;
    PendingMessageStore pending(dir.path());
    TranscriptStoreRegistry registry(&pending);
    // Both spies are attached before the first request, so the creation itself is counted.
    QSignalSpy stores(&registry, &TranscriptStoreRegistry::storesChanged);
    QSignalSpy active(&registry, &TranscriptStoreRegistry::activeSessionIDChanged);
    EXPECT_EQ(registry.activeStore(), nullptr);
    TranscriptStore* first = registry.store(QStringLiteral("a"));
    EXPECT_EQ(registry.store(QStringLiteral("a")), first);
    EXPECT_EQ(stores.count(), 1);
    EXPECT_TRUE(first->localToolsAvailable());
    EXPECT_EQ(first->effectiveCapCeiling(), 40);
    registry.activate(QStringLiteral("a"));
    registry.activate(QStringLiteral("a"));
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(registry.activeStore(), first);
    EXPECT_TRUE(first->composeAttachments(QStringLiteral("unknown")).isEmpty());
}

TEST(ChatStores, CapCeilingRisesToTheLoadedCountUpToFiveHundred)
{
    // Each pair is a loaded count and the ceiling expected after it. 30 stays at the starting 40,
    // 95 lifts it to 95, 60 does not pull it back down, and 620 is cut to 500.
    const QList<std::pair<int, qint64>> steps
        = { { 30, 40 }, { 95, 95 }, { 60, 95 }, { 620, 500 } };
    // One store serves all steps, since the third step only means something after the second has
    // raised the ceiling.
    TranscriptStore store(QStringLiteral("s"), nullptr);
    for (const auto& [count, expected] : steps) {
        QList<ChatMessageDisplay> messages;
        for (int i = 0; i < count; ++i)
            messages.append(message(QString::number(i), {}));
        // The messages go in first because the raise takes its number from what the store holds at
        // that moment.
        store.setMessages(messages);
        store.raiseCapToLoadedCount();
        EXPECT_EQ(store.effectiveCapCeiling(), expected) << count;
    }
}

// A list set whole, or with older messages put in front, is kept with room to grow: the messages
// sent and streamed afterwards are appended where the list is, not by copying or moving the
// messages already there (thousands, in a long session).
TEST(ChatStores, ListsSetWholeKeepRoomSoAppendsMoveNothing)
{
    // Reserving the exact count avoids the spare slots that growth by appending would leave, so
    // any room found later was made by the store.
    const auto numbered = [](const QString& prefix, int count) {
        QList<ChatMessageDisplay> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(message(prefix + QString::number(i), QStringLiteral("text")));
        return list;
    };
    const QList<ChatMessageDisplay> older = numbered(QStringLiteral("old"), 50);
    const QList<ChatMessageDisplay> newer = numbered(QStringLiteral("new"), 2000);
    struct Case
    {
        const char* name;
        QList<ChatMessageDisplay> start;
        std::function<void(TranscriptStore&)> act;
        QList<ChatMessageDisplay> expected;
        // Zero marks a call that must leave the store alone; the loop then skips the check for
        // room.
        int notifications;
    };
    // Every list handed over has no room and stays shared with the caller, as a decoded page.
    const QList<Case> cases = {
        { "set whole", {}, [&](TranscriptStore& s) { s.setMessages(newer); }, newer, 1 },
        { "older in front", newer, [&](TranscriptStore& s) { s.prependMessages(older); },
            older + newer, 1 },
        { "nothing in front", newer, [](TranscriptStore& s) { s.prependMessages({}); }, newer, 0 },
    };
    for (const Case& c : cases) {
        TranscriptStore store(QStringLiteral("s"), nullptr, c.start);
        QSignalSpy spy(&store, &TranscriptStore::messagesChanged);
        c.act(store);
        EXPECT_EQ(spy.count(), c.notifications) << c.name;
        EXPECT_EQ(store.messages(), c.expected) << c.name;
        // With no signal there is no first entry to read below, and a list that was left alone has
        // not been given room, so the appends might well move it.
        if (c.notifications == 0)
            continue;
        // Both whole-list changes report -1 as the signal's argument.
        ASSERT_EQ(spy.first().first().value<qsizetype>(), -1) << c.name;
        // constData() does not detach, whereas data() on a shared list could copy it and spoil the
        // test. The pointer is only compared, never read through.
        const ChatMessageDisplay* before = store.messages().constData();
        for (int i = 0; i < 20; ++i)
            store.appendMessage(message(QStringLiteral("sent%1").arg(i), QStringLiteral("hi")));
        // The same address after 20 appends shows that the list was neither reallocated nor
        // detached from a shared copy.
        EXPECT_EQ(store.messages().constData(), before) << c.name;
        EXPECT_EQ(store.messages().size(), c.expected.size() + 20) << c.name;
        EXPECT_EQ(store.messages().last().id, QStringLiteral("sent19")) << c.name;
    }
}

// The title is the selected row's, and falls back to the home title when nothing is selected or
// the selected ID has no row.
TEST(ChatStores, HeaderTitleFollowsTheSelectedRow)
{
    // The name is only spaces, so the title must come from displayTitle() and not from the home
    // title, although the raw name looks empty.
    ChatSessionSummary blank = ChatFake::session("b", "  ", QStringLiteral("topic"));
    // Two rows share the ID "a"; the first one decides the title.
    SessionListStore list(
        { ChatFake::session("a", "First"), ChatFake::session("a", "Second"), blank }, std::nullopt);
    HeaderViewModel header(&list, QStringLiteral("Home Session"));
    QSignalSpy changed(&header, &HeaderViewModel::titleChanged);
    EXPECT_EQ(header.title(), QStringLiteral("Home Session"));
    list.setSelectedSessionID(QStringLiteral("a"));
    EXPECT_EQ(header.title(), QStringLiteral("First"));
    list.setSelectedSessionID(QStringLiteral("gone"));
    EXPECT_EQ(header.title(), QStringLiteral("Home Session"));
    list.setSelectedSessionID(QStringLiteral("b"));
    EXPECT_EQ(header.title(), blank.displayTitle());
    EXPECT_NE(header.title(), QStringLiteral("Home Session"));
    // The three changes are home to "First", back to home for the unknown ID, and then to the
    // blank row's display title.
    EXPECT_EQ(changed.count(), 3);
}

// Typing restarts a short wait, and the text is written when the wait ends. The session is the one
// the draft was typed in, even if another has become active by then.
TEST(ChatStores, DraftIsSavedOnceAfterTypingStopsUnderItsOwnSession)
{
    QTemporaryDir dir;
    PendingMessageStore pending(dir.path());
    ComposerStore composer;
    composer.setPendingStore(&pending);
    composer.setDraftSaveDelay(100);
    composer.setDraft(QStringLiteral("nobody"));
    EXPECT_FALSE(composer.isDraftSaveWaiting()) << "no session: nothing is saved";

    composer.setActiveSessionIDForDraft(QStringLiteral("A"));
    // Attached after the session is set, so only writes caused by the drafts below are counted.
    QSignalSpy writes(&pending, &PendingMessageStore::snapshotsChanged);
    composer.setDraft(QStringLiteral("a"));
    // 30 ms is shorter than the 100 ms delay, so the second edit arrives while the first still
    // waits and "a" is never written by itself.
    QTest::qWait(30);
    composer.setDraft(QStringLiteral("ab"));
    // The switch happens while "ab" is still waiting. Writing the same text again under B is no
    // change, so it must neither redirect the waiting save nor start one for B.
    composer.setActiveSessionIDForDraft(QStringLiteral("B"));
    composer.setDraft(QStringLiteral("ab"));
    // The long limit only bounds a slow machine; the wait ends as soon as the write is seen.
    QTRY_COMPARE_WITH_TIMEOUT(writes.count(), 1, 60000);
    // Longer than the save delay, so a second write, if one had been scheduled, would show up
    // before the count is checked again.
    QTest::qWait(150);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(pending.snapshot(QStringLiteral("A")).draft, QStringLiteral("ab"));
    EXPECT_EQ(pending.snapshot(QStringLiteral("B")).draft, QString());
}

// A missing ID and an unknown ID both give a plain answer, "not streaming" or an empty queue, so
// callers need no check of their own.
TEST(ChatStores, ComposerQueriesOnMissingIDs)
{
    ComposerStore composer;
    composer.setStreamingSessionIDs({ QStringLiteral("x") });
    EXPECT_FALSE(composer.isStreaming(std::nullopt));
    EXPECT_TRUE(composer.isStreaming(QStringLiteral("x")));
    EXPECT_TRUE(composer.isAnySessionStreaming());
    EXPECT_TRUE(composer.followUpQueue(std::nullopt).isEmpty());
    EXPECT_TRUE(composer.followUpQueue(QStringLiteral("none")).isEmpty());
}

TEST(ChatStores, EmojiCountsOrderAndSurviveARestart)
{
    // The settings file lives in a temporary directory, which keeps the user's real settings out
    // of the test and lets later blocks reopen the same path.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("defaults.ini"));
    const QString grin = QString::fromUcs4(U"\U0001F600", 1);
    const QString party = QString::fromUcs4(U"\U0001F389", 1);
    {
        Vorix::UserDefaults defaults(ini);
        SessionEmojiFrequencyStore store(defaults);
        QSignalSpy changed(&store, &SessionEmojiFrequencyStore::countsChanged);
        store.record(grin);
        store.record(party);
        // Both have a count of 1. U+1F389 is below U+1F600, so party comes first although grin was
        // recorded first.
        EXPECT_EQ(store.topEmojis(), QStringList({ party, grin })) << "ties by scalar order";
        // The surrounding spaces are trimmed, so this adds to grin's count and makes it 2 against
        // 1. The whitespace-only entry after it is dropped without a signal, which leaves three
        // signals for four calls.
        store.record(QStringLiteral("  ") + grin + QStringLiteral(" "));
        store.record(QStringLiteral(" \n"));
        EXPECT_EQ(changed.count(), 3);
        EXPECT_EQ(store.topEmojis(), QStringList({ grin, party }));
        EXPECT_TRUE(store.topEmojis(0).isEmpty());
        EXPECT_TRUE(store.topEmojis(-2).isEmpty());
        // The limit is an upper bound: asking for 40 returns the 2 that exist.
        EXPECT_EQ(store.topEmojis(40).size(), 2);
        // Needed before the block ends, as the next one reads the counts back through a new object
        // on the same file.
        defaults.sync();
    }
    {
        Vorix::UserDefaults defaults(ini);
        SessionEmojiFrequencyStore store(defaults);
        EXPECT_EQ(store.topEmojis(), QStringList({ grin, party }));
        // The text "2" would parse as a number, yet it still counts as the wrong type, and the
        // valid entry for grin is rejected along with it.
        QVariantMap broken { { grin, 3 }, { party, QStringLiteral("2") } };
        defaults.setValue(SessionEmojiFrequencyStore::defaultStorageKey, broken);
    }
    Vorix::UserDefaults defaults(ini);
    SessionEmojiFrequencyStore store(defaults);
    EXPECT_TRUE(store.counts().isEmpty()) << "one text value makes the whole dictionary unusable";
    store.record(party);
    // Recording after a rejected dictionary replaces it: only party is stored, and grin's old 3 is
    // not merged back in.
    EXPECT_EQ(defaults.value(SessionEmojiFrequencyStore::defaultStorageKey).toMap().size(), 1);
}

} // namespace

#include "Core/Chat/TranscriptRows.h"
#include "Core/Chat/StreamingReply.h"

namespace {

// Reduces entries to their IDs, so a comparison covers which rows exist and their order, not their
// content.
QStringList ids(const QList<ChatTranscriptEntry>& entries)
{
    QStringList result;
    for (const ChatTranscriptEntry& entry : entries)
        result.append(entry.id);
    return result;
}

// Rows kept up to date step by step must equal the rows the builder makes from scratch. The
// signal's argument tells how far back the rows were redone: above 0 when earlier rows were kept,
// 0 when everything was.
TEST(TranscriptRows, DeltasRedoOnlyTheLastMessageAndMatchAFullBuild)
{
    ChatMessageDisplay user = message("u", "question");
    ChatMessageDisplay tool = message("t", "");
    tool.role = ChatRole::tool;
    // The tool message and the reply carry the same turn ID, and their times are 1 and 2 seconds
    // after the question, so time order agrees with list order.
    tool.assistantTurnID = QStringLiteral("T");
    tool.createdAt = tool.createdAt.addSecs(1);
    ChatMessageDisplay reply = message("stream_R", "");
    reply.role = ChatRole::assistant;
    reply.assistantTurnID = QStringLiteral("T");
    reply.isStreaming = true;
    reply.streamingPhase = StreamingPhase::thinking;
    reply.createdAt = reply.createdAt.addSecs(2);
    // The streaming reply has to be last, since that is the message a delta may redo alone.
    TranscriptStore store(QStringLiteral("s"), nullptr, { user, tool, reply });
    TranscriptRows rows(&store);
    QSignalSpy changed(&rows, &TranscriptRows::entriesChanged);
    EXPECT_EQ(ids(rows.entries()), ids(ChatTranscriptBuilder::entries(store.messages())));

    for (const char* piece : { "Hel", "lo" }) {
        StreamingReply::applyStreamEvent(store, QStringLiteral("segment.text.delta"),
            { { QStringLiteral("text_delta"), QLatin1String(piece) },
                { QStringLiteral("segment_index"), QStringLiteral("0") } },
            QStringLiteral("stream_R"));
    }
    // Waiting here runs the event loop, so updates that are delivered later still arrive. Two
    // deltas are expected to give two signals.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 60000);
    EXPECT_GT(changed.last().first().toLongLong(), 0) << "rows before the reply were kept";
    // Compares whole entries, not just IDs, because a delta changes the text inside a row while
    // its ID stays the same.
    EXPECT_EQ(rows.entries(), ChatTranscriptBuilder::entries(store.messages()));

    // Finishing and editing follow each other with no event loop turn in between, and together
    // they are expected to add only one signal, from 2 to 3.
    StreamingReply::finishStreamingMessage(store, QStringLiteral("stream_R"));
    store.editMessages([&](QList<ChatMessageDisplay>& m) { m.append(message("u2", "more")); });
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 60000);
    // An edit of the list may touch any message, so no earlier row can be kept and the rows are
    // redone from the first.
    EXPECT_EQ(changed.last().first().toLongLong(), 0);
    EXPECT_EQ(rows.entries(), ChatTranscriptBuilder::entries(store.messages()));
}

} // namespace
