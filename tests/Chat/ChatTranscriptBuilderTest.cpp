/*
 * Checks how a list of chat messages becomes transcript rows, first through full builds and then
 * through rows that are kept and updated. The table tests give small conversations to
 * ChatTranscriptBuilder and compare identifiers, payloads or tool summaries with fixed values. The
 * later tests use a full build as the reference: rows resumed from a ResumePoint, or held by
 * TranscriptRows across edits, must equal it. TranscriptRows::apply takes the index of the first
 * changed message and returns that of the first changed row. Long replies are cut by a shared
 * worker, so those tests also compare before and after it is idle.
 */
#include "ChatTestMessages.h"

#include "Core/Chat/ChatTranscriptBuilder.h"

#include <gtest/gtest.h>

using Item = ChatTranscriptItem;
using Role = ChatRole;

namespace {

// Goes through entries() instead of build(), so the identifiers compared are the ones stored in
// the entries. An empty message list gives an empty result.
QStringList rowIDs(const QList<ChatMessageDisplay>& messages)
{
    QStringList ids;
    for (const ChatTranscriptEntry& entry : ChatTranscriptBuilder::entries(messages))
        ids.append(entry.id);
    return ids;
}

// A row of another kind records a failure but does not stop the test: the caller then reads a
// default payload instead of a null pointer. That fallback is static because a reference to it is
// returned. A normal result points into rows, so rows must outlive it, and the index must already
// be known to be in range.
template <typename Payload> const Payload& rowAt(const QList<Item>& rows, qsizetype index)
{
    const Payload* payload = rows.at(index).as<Payload>();
    EXPECT_NE(payload, nullptr) << "row " << index << " has another kind";
    static const Payload empty {};
    return payload ? *payload : empty;
}

} // namespace

// Expected lists are complete and ordered, so an extra, missing or moved row fails its case. Body
// text counts as segment 0 and reasoning that comes from no segment as -1, which gives thk-a--1
// with two dashes. When no turn is open, an assistant or tool message without a turn identifier
// opens a header named after itself: a1 gives turn-aturn_legacy_a1, and a2 after it continues
// under that header.
TEST(ChatTranscriptBuilder, RowSequences)
{
    // Hidden messages collect into one indicator, named after the visible message that ends the
    // wait, or hid-tail when the list ends first. A tool message does not end it. With tool t1,
    // hidden h, tool t2 and reply a, both tools share grp-tools-t1, and hid-a follows the group
    // instead of splitting it.
    const struct
    {
        // Printed when a comparison fails, since the identifiers alone do not tell which case was
        // running.
        const char* name;
        // List order is not display order. Rows follow creation time, equal times keep list order,
        // and a streaming message goes last. A shared request overrides the time: reply r at 1 and
        // question u at 2, both with request q, show u first. If no question in the list carries
        // the request, r keeps its own place.
        QList<ChatMessageDisplay> messages;
        // Segment numbers are positions in the segment list, including segments that give no row:
        // empty text at 0, thinking at 1, "Hi" at 2 and a tool use at 3 give thk-a-1 and txt-a-2.
        // A turn that returns after a user row gets its message added to the header, as in
        // turn-T@a2, because a second turn-T would repeat an identifier.
        QStringList expected;
    } cases[] = {
        { "empty", {}, {} },
        { "only hidden",
            { M("h1", Role::user, 0).hidden(), M("h2", Role::assistant, 1).hidden(),
                M("h3", Role::tool, 2).hidden() },
            { "hid-tail" } },
        { "hidden before a reply",
            { M("u1", Role::user, 0).body("q"), M("h", Role::system, 1).hidden(),
                M("a1", Role::assistant, 2).turn("T").body("a") },
            { "user-u1", "hid-a1", "turn-T", "txt-a1-0" } },
        { "hidden inside a tool run",
            { M("u", Role::user, 0), M("t1", Role::tool, 1).turn("T").call("x"),
                M("h", Role::tool, 2).hidden(), M("t2", Role::tool, 3).turn("T").call("y"),
                M("a", Role::assistant, 4).turn("T").body("done") },
            { "user-u", "turn-T", "grp-tools-t1", "hid-a", "txt-a-0" } },
        { "trailing tool group before trailing indicator",
            { M("t1", Role::tool, 1).call("x"), M("h", Role::user, 2).hidden() },
            { "turn-aturn_legacy_t1", "grp-tools-t1", "hid-tail" } },
        { "streaming sorts last",
            { M("s", Role::assistant, 0).streaming(StreamingPhase::streaming).body("partial"),
                M("u", Role::user, 5).body("q") },
            { "user-u", "turn-aturn_legacy_s", "txt-s-0", "live-s" } },
        { "equal times keep input order",
            { M("b", Role::system, 3).body("x"), M("a", Role::system, 3).body("y") },
            { "sys-b", "sys-a" } },
        { "tool opens the turn",
            { M("u", Role::user, 0), M("t", Role::tool, 1).turn("T1").call("x"),
                M("a", Role::assistant, 2).turn("T1").body("ok") },
            { "user-u", "turn-T1", "grp-tools-t", "txt-a-0" } },
        { "legacy turn continues",
            { M("u", Role::user, 0), M("a1", Role::assistant, 1).body("x"),
                M("a2", Role::assistant, 2).body("y") },
            { "user-u", "turn-aturn_legacy_a1", "txt-a1-0", "txt-a2-0" } },
        { "turn adopted after a legacy header",
            { M("a1", Role::assistant, 1).body("x"),
                M("a2", Role::assistant, 2).turn("T2").body("y"),
                M("a3", Role::assistant, 3).turn("T2").body("z"),
                M("a4", Role::assistant, 4).turn("T3").body("w") },
            { "turn-aturn_legacy_a1", "txt-a1-0", "txt-a2-0", "txt-a3-0", "turn-T3", "txt-a4-0" } },
        { "segments",
            { M("a", Role::assistant, 0)
                    .turn("T")
                    .body("ignored")
                    .segments({ TextSegment {},
                        ThinkingSegment { QString(), std::nullopt, "generic" },
                        TextSegment { "Hi" }, ToolUseSegment { "u", "n", "{}", std::nullopt } }) },
            { "turn-T", "thk-a-1", "txt-a-2" } },
        { "segments without thinking get the reasoning row after them",
            { M("a", Role::assistant, 0)
                    .turn("T")
                    .meta("reasoning_content", "why")
                    .segments({ TextSegment { "Hi" } }) },
            { "turn-T", "txt-a-0", "thk-a--1" } },
        { "a thinking segment replaces the reasoning row",
            { M("a", Role::assistant, 0)
                    .turn("T")
                    .meta("reasoning_content", "why")
                    .live("still why")
                    .segments({ ThinkingSegment { "why", std::nullopt, "generic" },
                        TextSegment { "Hi" } }) },
            { "turn-T", "thk-a-0", "txt-a-1" } },
        { "empty segments fall back to the body",
            { M("a", Role::assistant, 0).turn("T").body("text").segments({}) },
            { "turn-T", "txt-a-0" } },
        { "live reasoning from metadata, body, live row",
            { M("a", Role::assistant, 0)
                    .streaming(StreamingPhase::thinking)
                    .live("  ")
                    .meta("reasoning_summary", "plan")
                    .body("x") },
            { "turn-aturn_legacy_a", "thk-a--1", "txt-a-0", "live-a" } },
        { "idle streaming has no live row, blank body no text row",
            { M("a", Role::assistant, 0).streaming(StreamingPhase::idle).body(" \n") },
            { "turn-aturn_legacy_a" } },
        { "a user card resets the turn",
            { M("a1", Role::assistant, 0).turn("T").body("x"),
                M("c", Role::user, 1).meta("type", "task_report"),
                M("a2", Role::assistant, 2).turn("T").body("y") },
            { "turn-T", "txt-a1-0", "task-c", "turn-T@a2", "txt-a2-0" } },
        { "every reopened turn has a header identifier of its own",
            { M("a1", Role::assistant, 0).turn("T").body("x"), M("u1", Role::user, 1),
                M("a2", Role::assistant, 2).turn("T").body("y"), M("u2", Role::user, 3),
                M("a3", Role::assistant, 4).turn("T").body("z") },
            { "turn-T", "txt-a1-0", "user-u1", "turn-T@a2", "txt-a2-0", "user-u2", "turn-T@a3",
                "txt-a3-0" } },
        { "an assistant card opens a turn, a system card does not",
            { M("c1", Role::assistant, 0).meta("type", "continuation_card"),
                M("c2", Role::system, 1).meta("synthetic_kind", "vorix.continuation_v1"),
                M("c3", Role::system, 2).meta("type", "continuation_burst_failed"),
                M("c4", Role::user, 3).meta("type", "working_memory_card"),
                M("c5", Role::system, 4).meta("type", "Task_Report").body("plain") },
            { "turn-aturn_legacy_c1", "cont-c1", "cont-c2", "burst-fail-c3", "wm-c4", "sys-c5" } },
        // The backend stamped the question when it stored it, after the reply began here.
        { "a reply made here stays under its question",
            { M("r", Role::assistant, 1).request("q").body("so far"),
                M("u", Role::user, 2).request("q").body("question") },
            { "user-u", "turn-aturn_legacy_r", "txt-r-0" } },
        { "a failure notice stays under its question, before what came later",
            { M("u", Role::user, 2).request("q"), M("x", Role::system, 3).body("later"),
                M("n", Role::system, 1).request("q").body("failed") },
            { "user-u", "sys-n", "sys-x" } },
        { "a reply whose question is not shown keeps its own time",
            { M("r", Role::assistant, 1).request("gone").body("r"),
                M("u", Role::user, 2).request("q").body("question") },
            { "turn-aturn_legacy_r", "txt-r-0", "user-u" } },
        { "a system message leaves the turn open",
            { M("a1", Role::assistant, 0).turn("T").body("x"), M("s", Role::system, 1).body("note"),
                M("a2", Role::assistant, 2).turn("T").body("y") },
            { "turn-T", "txt-a1-0", "sys-s", "txt-a2-0" } },
    };
    // A failed comparison does not end the loop, so one run reports all the cases that differ.
    for (const auto& c : cases)
        EXPECT_EQ(rowIDs(c.messages), c.expected) << c.name;
}

// Five messages give seven rows: the question, a header, the tool group, the hidden indicator,
// then reasoning, text and live activity of the reply. The identifiers tested above say nothing
// about these payloads, so the fields are compared here.
TEST(ChatTranscriptBuilder, PayloadsOfHeadersIndicatorsAndSegments)
{
    const QList<ChatMessageDisplay> messages = {
        M("u", Role::user, 0).body("q"),
        M("h1", Role::system, 1).hidden(),
        M("h2", Role::system, 2).hidden(),
        M("t", Role::tool, 3).turn("T1").call("x"),
        M("a", Role::assistant, 4)
            .turn("T1")
            .model("m1")
            .streaming(StreamingPhase::streaming)
            .body(" body ")
            .live(" thinking "),
    };
    // The two labels are set directly on a copy of the reply, which then replaces the fifth
    // message. The expected values below are read from input, because that is the list actually
    // built.
    ChatMessageDisplay streaming = messages[4];
    streaming.streamingToolLabel = QStringLiteral("tool");
    streaming.streamingProgressLabel = QStringLiteral("progress");
    QList<ChatMessageDisplay> input = messages;
    input[4] = streaming;

    const QList<Item> rows = ChatTranscriptBuilder::build(input);
    // Must stop the test on a mismatch, since the checks below index rows up to 6.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rowAt<Item::UserMessage>(rows, 0).message, input[0]);
    // The tool message opens turn T1, so the start time is that of input[3]. It names no model,
    // and m1 comes from the reply after it.
    const auto& header = rowAt<Item::AssistantTurnHeader>(rows, 1);
    EXPECT_EQ(header.turnID, QStringLiteral("T1"));
    EXPECT_EQ(header.modelDisplayName, QStringLiteral("m1"));
    EXPECT_EQ(header.startedAt, input[3].createdAt);
    EXPECT_EQ(rows[2].kind(), Item::Kind::toolGroup);
    // Both hidden messages stand before the tool in time, yet their indicator comes after the
    // group and is anchored to "a", the first visible message that is not a tool.
    EXPECT_EQ(rowAt<Item::HiddenIndicator>(rows, 3), (Item::HiddenIndicator { 2, "a" }));
    // Reasoning and body keep their outer spaces. Blank text gives no row, but text that is shown
    // is not trimmed.
    EXPECT_EQ(rowAt<Item::AssistantThinkingSegment>(rows, 4),
        (Item::AssistantThinkingSegment { "a", -1, " thinking " }));
    EXPECT_EQ(rowAt<Item::AssistantTextSegment>(rows, 5),
        (Item::AssistantTextSegment { "a", 0, " body " }));
    EXPECT_EQ(rowAt<Item::AssistantLiveActivity>(rows, 6),
        (Item::AssistantLiveActivity { "a", StreamingPhase::streaming, "tool", "progress" }));
}

// A header without a model name borrows one from later messages. For turn T the search passes a
// hidden tool message of T, but ends at a user message, a system message or another turn. With a1
// unnamed and a2 named m2, both in T, the header shows m2; with a user message between them it
// shows nothing.
TEST(ChatTranscriptBuilder, TurnModelNames)
{
    const struct
    {
        const char* name;
        QList<ChatMessageDisplay> messages;
        // No value means the header has no model name. An empty name in a message is not a result
        // either: "" followed by m3 gives m3.
        std::optional<QString> expected;
    } cases[] = {
        { "the header's own name before a later one",
            { M("a1", Role::assistant, 0).turn("T").model("m1"),
                M("a2", Role::assistant, 1).turn("T").model("m2") },
            QStringLiteral("m1") },
        { "later message of the same turn",
            { M("a1", Role::assistant, 0).turn("T"), M("t", Role::tool, 1).turn("T").hidden(),
                M("a2", Role::assistant, 2).turn("T").model("m2") },
            QStringLiteral("m2") },
        { "a user message first",
            { M("a1", Role::assistant, 0).turn("T"), M("u", Role::user, 1),
                M("a2", Role::assistant, 2).turn("T").model("m2") },
            std::nullopt },
        { "a system message first",
            { M("a1", Role::assistant, 0).turn("T"), M("s", Role::system, 1),
                M("a2", Role::assistant, 2).turn("T").model("m2") },
            std::nullopt },
        { "another turn first",
            { M("a1", Role::assistant, 0).turn("T"),
                M("a2", Role::assistant, 1).turn("U").model("m2") },
            std::nullopt },
        { "a legacy header looks past turn identifiers",
            { M("a1", Role::assistant, 0), M("a2", Role::assistant, 1).turn("U").model("m2") },
            QStringLiteral("m2") },
        { "an empty name is skipped",
            { M("a1", Role::assistant, 0).turn("T").model(""),
                M("a2", Role::assistant, 1).turn("T").model("m3") },
            QStringLiteral("m3") },
    };
    for (const auto& c : cases) {
        const QList<Item> rows = ChatTranscriptBuilder::build(c.messages);
        // Guards the read of row 0. The conversations all begin with a visible assistant message,
        // so that row is the header of the first turn.
        ASSERT_FALSE(rows.isEmpty()) << c.name;
        EXPECT_EQ(rowAt<Item::AssistantTurnHeader>(rows, 0).modelDisplayName, c.expected) << c.name;
    }
    // With an empty list there is nothing to search, and a start position beyond its end gives no
    // name.
    EXPECT_EQ(ChatTranscriptBuilder::turnModelName(5, std::nullopt, {}), std::nullopt);
}

// Covers what one group collects from several tool messages: names, counts and details are
// gathered separately, so their sizes need not agree. Here five messages give three names, three
// counted outcomes and four details.
TEST(ChatTranscriptBuilder, ToolGroups)
{
    // The messages differ in what they carry: t1 has calls but no tool name, t2 and t3 have a tool
    // name but no calls, t4 has neither, and the name of t5 is empty. The success values also
    // differ in spelling, to test how strictly they are read.
    const QList<ChatMessageDisplay> tools = {
        M("t1", Role::tool, 0).call("fs.read").call("fs.read").meta("success", "true"),
        M("t2", Role::tool, 1).meta("tool_name", "grep").meta("success", "false").body("no match"),
        M("t3", Role::tool, 2).meta("tool_name", "grep").meta("success", "yes"),
        M("t4", Role::tool, 3).meta("success", "TRUE"),
        M("t5", Role::tool, 4).meta("tool_name", "").meta("success", "true"),
    };
    const std::optional<ToolGroupSummary> group = ChatTranscriptBuilder::makeToolGroup(tools);
    // The optional is dereferenced from here on, so a missing group has to end the test.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->id, QStringLiteral("tools-t1"));
    // A call made twice is named twice, while the two grep results add their name once. The
    // missing and empty tool names of t4 and t5 add nothing.
    EXPECT_EQ(group->toolNames, (QStringList { "fs.read", "fs.read", "grep" }));
    // The two counts add up to 3 for five messages, so a message whose success value is not
    // recognised lands in neither.
    EXPECT_EQ(group->okCount, 2);
    EXPECT_EQ(group->errorCount, 1);
    EXPECT_EQ(group->createdAt, tools[0].createdAt);
    QStringList detailIDs;
    for (const ToolGroupDetail& detail : group->details)
        detailIDs.append(detail.id());
    // Calls are numbered within their message, so t1 gives call-t1-0 and call-t1-1. It has a
    // success value but no tool name, and gets no result detail; t4 and t5 get none for the same
    // reason.
    EXPECT_EQ(detailIDs, (QStringList { "call-t1-0", "call-t1-1", "result-t2", "result-t3" }));
    // Index 2 is the result of t2, after the two calls of t1.
    const ToolResultEntry* result = group->details[2].asToolResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, (ToolResultEntry { "t2", "grep", false, "no match", false }));
    // The result of t3 has the value "yes", which does not read as success, although it was not
    // counted as an error above.
    EXPECT_FALSE(group->details[3].asToolResult()->success);
    // No messages means no group at all, not a group with empty fields.
    EXPECT_EQ(ChatTranscriptBuilder::makeToolGroup({}), std::nullopt);
}

// The list is given out of time order, 9 before 1, so the builder has to sort. Sorting must happen
// on its own copy, because callers go on using list positions.
TEST(ChatTranscriptBuilder, LeavesTheInputAloneAndIsRepeatable)
{
    const QList<ChatMessageDisplay> messages
        = { M("b", Role::user, 9).body("late"), M("a", Role::user, 1).body("early") };
    const QList<ChatMessageDisplay> copy = messages;
    const QList<Item> first = ChatTranscriptBuilder::build(messages);
    EXPECT_EQ(messages, copy);
    EXPECT_EQ(ChatTranscriptBuilder::build(messages), first);
    // The message at time 1 comes first in the rows although it is second in the list.
    EXPECT_EQ(first[0].id(), QStringLiteral("user-a"));
    EXPECT_EQ(ChatTranscriptBuilder::sorted(messages).first().id, QStringLiteral("a"));
}

// While a reply streams, its rows alone can be rebuilt from the state saved just before it. Each
// case does that for a changed last message and compares the outcome with a full build. A
// ResumePoint stays usable here because the messages before the last one do not change.
TEST(ChatTranscriptBuilder, RowsOfTheLastMessageMatchAFullBuild)
{
    // The identifier, time and turn stay fixed, so the two versions of a reply differ in content
    // alone. Time 50 is later than the messages placed before it.
    const auto streamingReply = [](const char* id) {
        return M(id, Role::assistant, 50).turn("T").streaming(StreamingPhase::streaming);
    };
    const struct
    {
        const char* name;
        QList<ChatMessageDisplay> before;
        ChatMessageDisplay last;
        // Replaces last at the same position and with the same identifier. A change of order would
        // not be covered by the saved point.
        ChatMessageDisplay changed;
    } cases[] = {
        { "a reply after a user message", { M("u", Role::user, 0).body("q") },
            streamingReply("s").body("Hel"), streamingReply("s").body("Hello") },
        { "a reply closing a group of tools and hidden messages",
            { M("u", Role::user, 0), M("a", Role::assistant, 1).turn("T").body("x"),
                M("t1", Role::tool, 2).call("read"), M("h", Role::system, 3).hidden(),
                M("t2", Role::tool, 4).call("write") },
            streamingReply("s"), streamingReply("s").live("thinking").body("now") },
        { "a reply that grows segments in a turn shown before",
            { M("a", Role::assistant, 0).turn("T").body("x"), M("u", Role::user, 1) },
            streamingReply("s").segments({ TextSegment { "a" } }),
            streamingReply("s").segments({ ThinkingSegment { "t" }, TextSegment { "ab" } }) },
        { "a hidden last message", { M("u", Role::user, 0) }, M("h", Role::assistant, 9).hidden(),
            M("h", Role::assistant, 9).hidden().body("x") },
    };
    // The saved point is tested twice: first on the unchanged message, where the tail must equal
    // the rows from rowCount on, then on the changed one.
    for (const auto& c : cases) {
        QList<ChatMessageDisplay> messages = c.before;
        messages.append(c.last);
        ChatTranscriptBuilder::ResumePoint point;
        QList<Item> rows = ChatTranscriptBuilder::build(messages, point);
        // An invalid point holds nothing to resume from, so the steps below depend on this check.
        ASSERT_TRUE(point.valid) << c.name;
        EXPECT_EQ(rows.mid(point.rowCount), ChatTranscriptBuilder::lastMessageRows(messages, point))
            << c.name;
        // The point from the first build is deliberately kept. The new rows are joined to the
        // first rowCount old ones, as an update during streaming would do.
        messages.last() = c.changed;
        rows
            = rows.mid(0, point.rowCount) + ChatTranscriptBuilder::lastMessageRows(messages, point);
        EXPECT_EQ(rows, ChatTranscriptBuilder::build(messages)) << c.name;
    }

    // Sorting by time gives a, b, while the list ends with a. Replacing the rows at the end would
    // then change the wrong message, so the point must be marked invalid.
    QList<ChatMessageDisplay> outOfOrder = { M("b", Role::user, 5), M("a", Role::user, 1) };
    ChatTranscriptBuilder::ResumePoint point;
    ChatTranscriptBuilder::build(outOfOrder, point);
    EXPECT_FALSE(point.valid) << "the last message is not shown last";
}

#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/TranscriptRows.h"
#include "support/LongReply.h"
#include "support/SettledTranscript.h"

#include <QRandomGenerator>

namespace {

// Random edits of a session the way a conversation changes it (messages added at the end, a
// reply growing and finishing, tools, hidden and system messages, a model named late in a turn),
// plus edits anywhere and messages out of order, which only a full build may answer.
struct SessionEditor
{
    // The generator is seeded with a fixed number, so a seed and step printed by a failure lead to
    // the same edits again.
    explicit SessionEditor(quint32 seed)
        : random(seed)
    {
    }

    // Applies one random edit; returns the first message that changed.
    qsizetype step()
    {
        // Clock and serial advance on each step, even one that adds no message, so times keep
        // rising and identifiers do not repeat.
        const qint64 second = ++clock;
        const QByteArray id = "m" + QByteArray::number(++serial);
        const QByteArray turnID = "T" + QByteArray::number(turn);
        // Built from the turn before the switch runs. A new question raises the turn first and
        // therefore builds its own request name, which replies in later steps then match.
        const QByteArray question = "q" + QByteArray::number(turn);
        // Returns the position of the new message as the first change. If a streaming reply was
        // moved back by the insertion, it lies after that position and is covered too.
        auto append = [&](ChatMessageDisplay message) {
            // A reply still streaming stays last, as the controller keeps it.
            qsizetype at = messages.size();
            // With a streaming reply at index 4, a finished message goes in at 4 and the reply
            // moves to 5. The test on at keeps an empty list from being read at -1.
            if (!message.isStreaming && at > 0 && messages[at - 1].isStreaming)
                --at;
            messages.insert(at, std::move(message));
            return at;
        };
        // Of the 14 draws, 5, 6 and 13 grow the last message, and 4 does so too when a reply is
        // already streaming. Growth is therefore the most frequent edit.
        switch (random.bounded(14)) {
        case 0:
            ++turn;
            return append(M(id.constData(), ChatRole::user, second)
                              .request(("q" + QByteArray::number(turn)).constData())
                              .body(QStringLiteral("question"))
                              .message);
        case 1:
        case 2:
            return append(M(id.constData(), ChatRole::tool, second)
                              .turn(turnID.constData())
                              .call("fs.read")
                              .message);
        case 3: {
            M reply(id.constData(), ChatRole::assistant, second);
            reply.turn(turnID.constData()).body(QStringLiteral("answer"));
            // Half of the replies get no model name, so headers often have to take one from a
            // later message or go without.
            if (random.bounded(2))
                reply.model(random.bounded(2) ? "model-a" : "model-b");
            return append(reply.message);
        }
        case 4:
            // At most one reply streams at a time; a second start becomes growth of the first.
            if (!messages.isEmpty() && messages.last().isStreaming)
                return grow();
            return append(M(("stream_" + id).constData(), ChatRole::assistant, second)
                              .turn(turnID.constData())
                              .request(question.constData())
                              .streaming(StreamingPhase::thinking)
                              .message);
        case 5:
        case 6:
            return grow();
        case 7:
            // The reply ends in place, with its identifier and text unchanged. Its live row must
            // go although no message was added or removed.
            if (!messages.isEmpty() && messages.last().isStreaming) {
                messages.last().isStreaming = false;
                messages.last().streamingPhase = StreamingPhase::idle;
                return messages.size() - 1;
            }
            return append(M(id.constData(), ChatRole::tool, second)
                              .turn(turnID.constData())
                              .hidden()
                              .message);
        case 8:
            return append(
                M(id.constData(), ChatRole::system, second).body(QStringLiteral("notice")).message);
        case 9: {
            // An empty list has no index to draw. Returning 0 equals its size, which reports that
            // nothing changed.
            if (messages.isEmpty())
                return 0;
            const qsizetype at = random.bounded(int(messages.size()));
            messages[at].body += QStringLiteral(" edited");
            return at;
        }
        // In the 300 steps of the test the clock runs from 1 to 300, so these times fall between
        // -999 and -700 and sort before messages stamped normally.
        case 10:
            // Older than the rest: the builder's order is not the list's.
            return append(M(id.constData(), ChatRole::assistant, second - 1000)
                              .turn(turnID.constData())
                              .body(QStringLiteral("late"))
                              .message);
        case 11:
            // After a removal the result is the new size, one past the last message. No remaining
            // message changed, so the rows have to notice the shorter list itself.
            if (messages.isEmpty())
                return 0;
            messages.removeLast();
            return messages.size();
        case 12:
            // The question's stored copy, stamped later than the reply to it that began here.
            for (qsizetype at = messages.size() - 1; at >= 0; --at) {
                // Searches from the end for the question of the current turn. If it was stamped 10
                // and its reply 11, it moves to 13, and the shared request must still keep it
                // above the reply. Before the first question, or after it was removed, nothing
                // matches and the size is returned.
                if (messages[at].role == ChatRole::user && messages[at].requestID == question) {
                    messages[at].createdAt = messages[at].createdAt.addSecs(3);
                    return at;
                }
            }
            return messages.size();
        default:
            return grow();
        }
    }

    qsizetype grow()
    {
        // Works on whatever message is last, whether or not it is a reply. Three draws in four add
        // a word and the fourth a blank line, which begins a new paragraph in Markdown. A
        // streaming reply also leaves its thinking phase here.
        if (messages.isEmpty())
            return 0;
        ChatMessageDisplay& last = messages.last();
        last.body += random.bounded(4) ? QStringLiteral("word ") : QStringLiteral("\n\n");
        if (last.isStreaming)
            last.streamingPhase = StreamingPhase::streaming;
        return messages.size() - 1;
    }

    QRandomGenerator random;
    QList<ChatMessageDisplay> messages;
    qint64 clock = 0;
    int serial = 0;
    int turn = 0;
};

// Twelve seeds with 300 edits each give 3600 comparisons. Editor and rows start empty for each
// seed, and the rows are kept through all its edits, so an error left behind by one update can
// show in a later one.
TEST(TranscriptRows, AfterEveryEditTheRowsEqualAFreshBuild)
{
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SessionEditor editor(seed);
        TranscriptRows rows;
        QList<ChatTranscriptEntry> previous;
        for (int step = 0; step < 300; ++step) {
            const qsizetype firstChanged = editor.step();
            const qsizetype first = rows.apply(editor.messages, firstChanged);
            const QList<ChatTranscriptEntry> fresh
                = ChatTranscriptBuilder::entries(editor.messages);
            // Stops at the first difference, because later steps would build on rows already known
            // to be wrong.
            ASSERT_EQ(rows.entries(), fresh) << "seed " << seed << " step " << step;
            // mid() quietly shortens a range that is too long, so the returned index needs its own
            // upper limit.
            ASSERT_LE(first, fresh.size());
            // The index may be lower than necessary, which costs work, but not higher: a row
            // before it that had changed would go unnoticed by whoever relies on it.
            EXPECT_EQ(previous.mid(0, first), fresh.mid(0, first))
                << "rows before the first changed one stay; seed " << seed << " step " << step;
            previous = fresh;
        }
    }
}

// The text rows of one message joined in order, after checking their pieces are numbered in
// order and each but the last has a follower.
QString joinedPieces(const QList<ChatTranscriptEntry>& rows, qint64 segmentIndex, int* pieces)
{
    // Gives null for a position past the end, a row of another kind or another segment, so the
    // loop can ask about i + 1 on the last row. The message is not compared, so rows should hold
    // one message with this segment index.
    const auto pieceAt = [&](qsizetype i) {
        const auto* piece
            = i < rows.size() ? rows[i].item.as<Item::AssistantTextSegment>() : nullptr;
        return piece && piece->segmentIndex == segmentIndex ? piece : nullptr;
    };
    QString text;
    *pieces = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto* piece = pieceAt(i);
        if (!piece)
            continue;
        EXPECT_EQ(piece->pieceIndex, *pieces);
        // The flag must agree with the next row: set when another piece of the same segment
        // follows directly, clear on the last. A row of another kind between two pieces would
        // therefore fail here.
        EXPECT_EQ(piece->morePieces, pieceAt(i + 1) != nullptr);
        text += piece->text();
        ++*pieces;
    }
    return text;
}

// A long reply is cut on the worker thread. After every delta its rows join to its text at once;
// once it has been cut, they show the pieces of its text before (never plain text again) until
// those of the new text come; and when they come, the rows built again (as the chat column
// builds them when told) are those a fresh build of the same messages gives.
TEST(TranscriptRows, ALongStreamedReplyIsCutAsAFreshBuildCutsIt)
{
    // The text and the sizes of the deltas come from fixed inputs, so the cuts fall in the same
    // places on each run.
    const QString reply = VorixTest::longMarkdownReply(40 * 1024);
    QRandomGenerator random(7);
    QList<ChatMessageDisplay> messages {
        M("u", ChatRole::user, 0).body(QStringLiteral("Write the long report.")).message,
        M("a", ChatRole::assistant, 1).turn("T").streaming(StreamingPhase::streaming).message,
    };
    TranscriptRows rows;
    rows.apply(messages, 0);
    QList<ChatTranscriptEntry> previous = rows.entries();
    // Becomes true once rows read before the wait have shown more than one piece. From then on,
    // falling back to plain text counts as a failure.
    bool cut = false;
    int pieces = 0;
    for (qsizetype length = 0; length < reply.size();) {
        // A delta adds between 1 and 400 characters. The 1 guarantees progress, and the minimum
        // makes the last delta end exactly at the reply's length.
        length = std::min(reply.size(), length + 1 + random.bounded(400));
        messages.last().body = reply.left(length);
        // Comes before the wait on purpose: the worker may not have cut the new text yet, and the
        // rows must still join to all of it.
        rows.apply(messages, messages.size() - 1);
        ASSERT_EQ(joinedPieces(rows.entries(), 0, &pieces), messages.last().body)
            << "length " << length;
        for (const ChatTranscriptEntry& row : rows.entries()) {
            const auto* piece = row.item.as<Item::AssistantTextSegment>();
            ASSERT_FALSE(cut && piece && piece->plain) << "length " << length;
        }
        // The second apply gets the same messages. It has to follow the wait, since what may
        // change between the two calls is the pieces the worker has finished.
        ASSERT_TRUE(MarkdownPieceWorker::shared().waitUntilIdle(60000));
        const qsizetype first = rows.apply(messages, messages.size() - 1);
        const QList<ChatTranscriptEntry> fresh = ChatTranscriptBuilder::entries(messages);
        ASSERT_EQ(rows.entries(), fresh) << "length " << length;
        // previous holds the rows of the last settled round, not those of the apply before the
        // wait. Rows ahead of first must have stayed the same through both calls.
        EXPECT_EQ(previous.mid(0, first), fresh.mid(0, first));
        previous = fresh;
        cut = cut || pieces > 1;
    }
    // Ending the stream removes the live row and must leave the joined text equal to the whole
    // reply.
    messages.last().isStreaming = false;
    messages.last().streamingPhase = StreamingPhase::idle;
    rows.apply(messages, messages.size() - 1);
    ASSERT_EQ(rows.entries(), VorixTest::settledEntries(messages));
    EXPECT_EQ(joinedPieces(rows.entries(), 0, &pieces), reply);
    EXPECT_GE(pieces, 5);
    // Collects identifiers over the whole list, so two pieces sharing one are found even if they
    // are not neighbours.
    QSet<QString> ids;
    for (const ChatTranscriptEntry& row : rows.entries()) {
        EXPECT_FALSE(ids.contains(row.id)) << qPrintable(row.id);
        ids.insert(row.id);
        const auto* piece = row.item.as<Item::AssistantTextSegment>();
        EXPECT_TRUE(!piece || !piece->packed.isEmpty()) << "every piece shows its parse";
    }
    // The first piece keeps the identifier the text had before it was cut, and the second adds
    // #p1, so a growing reply does not rename its first row.
    EXPECT_TRUE(ids.contains(QStringLiteral("txt-a-0")));
    EXPECT_TRUE(ids.contains(QStringLiteral("txt-a-0#p1")));
}

// Segment 0 is short, 1 is thinking and 2 is long. Cutting the long text must not renumber
// segments: its pieces stay under index 2, and the short one remains a single piece.
TEST(TranscriptRows, ALongSegmentOfASegmentedReplyIsShownInPieces)
{
    const QString reply = VorixTest::longMarkdownReply(30 * 1024);
    const QList<ChatMessageDisplay> messages {
        M("a", ChatRole::assistant, 1)
            .turn("T")
            .segments({ TextSegment { "Short opening." },
                ThinkingSegment { "why", std::nullopt, "generic" }, TextSegment { reply } })
            .message
    };
    const QList<ChatTranscriptEntry> rows = VorixTest::settledEntries(messages);
    int pieces = 0;
    EXPECT_EQ(joinedPieces(rows, 0, &pieces), QStringLiteral("Short opening."));
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(joinedPieces(rows, 2, &pieces), reply);
    EXPECT_GE(pieces, 4);
    // Pieces count from 0, so with 4 pieces the last identifier ends in #p3. The count must come
    // from the call for segment 2 just above.
    EXPECT_EQ(rows.last().id, QStringLiteral("txt-a-2#p") + QString::number(pieces - 1));
}

// A turn here has three rows: question, header and answer. Forty turns give 120 rows, so adding a
// question must return 117 as the first changed row, not 0. Equal rows alone would not show that
// the earlier turns were left untouched.
TEST(TranscriptRows, ASentMessageBuildsOnlyTheLastTurnAgain)
{
    QList<ChatMessageDisplay> messages;
    for (int i = 0; i < 40; ++i) {
        const QByteArray id = QByteArray::number(i);
        messages.append(
            M(("u" + id).constData(), ChatRole::user, 4 * i).body(QStringLiteral("q")).message);
        messages.append(M(("a" + id).constData(), ChatRole::assistant, 4 * i + 1)
                            .turn(("T" + id).constData())
                            .body(QStringLiteral("a"))
                            .message);
    }
    TranscriptRows rows;
    rows.apply(messages, 0);
    const qsizetype before = rows.entries().size();
    messages.append(M("u-new", ChatRole::user, 1000).body(QStringLiteral("more")).message);
    EXPECT_EQ(rows.apply(messages, messages.size() - 1), before - 3)
        << "only the last turn (its question, header and answer rows) is built again";
    EXPECT_EQ(rows.entries(), ChatTranscriptBuilder::entries(messages));
    // An index equal to the number of messages reports no change, and the answer is likewise one
    // past the last row.
    EXPECT_EQ(rows.apply(messages, messages.size()), rows.entries().size()) << "nothing changed";
}

TEST(TranscriptRows, AShorterListAfterALongOneKeepsNoRoomForTheLongOne)
{
    // A long session read to its start, then another session (or the same one cut back to its
    // newest page): the rows of the short list hold no memory sized for the long one.
    QList<ChatMessageDisplay> messages;
    // Three rows for each of the 3000 turns make 9000, well above the limit tested below.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray id = QByteArray::number(i);
        messages.append(
            M(("u" + id).constData(), ChatRole::user, 2 * i).body(QStringLiteral("q")).message);
        messages.append(M(("a" + id).constData(), ChatRole::assistant, 2 * i + 1)
                            .turn(("T" + id).constData())
                            .body(QStringLiteral("a"))
                            .message);
    }
    TranscriptRows rows;
    rows.apply(messages, 0);
    ASSERT_GE(rows.entries().size(), 6000);
    // The last 15 of 6000 messages begin with an answer whose question is cut off. It gives two
    // rows and the seven full turns after it 21, so 23 rows remain.
    const QList<ChatMessageDisplay> newest = messages.mid(messages.size() - 15);
    rows.apply(newest, 0);
    EXPECT_EQ(rows.entries(), ChatTranscriptBuilder::entries(newest));
    // Capacity is checked separately because a list can shrink to 23 rows and still hold its old
    // allocation, which a comparison of contents does not reveal.
    EXPECT_LT(rows.entries().capacity(), 200)
        << "room for " << rows.entries().capacity() << " rows";
    // The short list still grows as a conversation does.
    QList<ChatMessageDisplay> longer = newest;
    // Time 100000 lies after the stamps above, which end at 5999, so the message belongs at the
    // end.
    longer.append(M("u-new", ChatRole::user, 100000).body(QStringLiteral("more")).message);
    rows.apply(longer, longer.size() - 1);
    EXPECT_EQ(rows.entries(), ChatTranscriptBuilder::entries(longer));
}

} // namespace
