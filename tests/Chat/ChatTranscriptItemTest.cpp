/*
 * Checks the value types behind transcript rows: how an item gets its identifier, when two items
 * are equal, and how tool results and task states are read from raw text. Identifier and content
 * are kept apart, so a row can change while its identifier stays, and equality and hash then show
 * the change. ChatTranscriptEntry::fromItem wraps an item and must carry the same identifier. The
 * remaining tests cover tool headlines, the shortening of long results and the fallback for
 * unrecognised states.
 */
#include "ChatTestMessages.h"

#include "Core/Chat/ChatTranscriptItem.h"
#include "Core/Chat/TaskReportData.h"

#include <gtest/gtest.h>

using Item = ChatTranscriptItem;

// Some neighbouring cases differ in one field that must not matter: a header with and without
// model and time, or an indicator counting 3 and then 7. If such a field entered the identifier, a
// row would seem to be replaced whenever it was updated.
TEST(ChatTranscriptItem, RowIdentifiersUseOnlyIdentifyingFields)
{
    const ChatMessageDisplay message = M("m1", ChatRole::user, 0).body("hello");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(5, Qt::UTC);
    const struct
    {
        Item item;
        const char* id;
    } cases[] = {
        { Item::AssistantTurnHeader { "t", QStringLiteral("model"), at }, "turn-t" },
        { Item::AssistantTurnHeader { "t", std::nullopt, QDateTime() }, "turn-t" },
        { Item::HiddenIndicator { 3, "m1" }, "hid-m1" },
        { Item::HiddenIndicator { 7, "m1" }, "hid-m1" },
        { Item::UserMessage { message }, "user-m1" },
        { Item::SystemMessage { message }, "sys-m1" },
        { Item::AssistantTextSegment { "r", 0, "a" }, "txt-r-0" },
        { Item::AssistantTextSegment { "r", 10, "a" }, "txt-r-10" },
        // A long text's first piece keeps the text's identifier; later pieces add theirs.
        { Item::AssistantTextSegment { "r", 1, "a", 0, true }, "txt-r-1" },
        { Item::AssistantTextSegment { "r", 1, "a", 2, false }, "txt-r-1#p2" },
        { Item::AssistantThinkingSegment { "r", 0, "a" }, "thk-r-0" },
        { Item::AssistantThinkingSegment { "r", -1, "a" }, "thk-r--1" },
        { Item::AssistantLiveActivity { "r", StreamingPhase::thinking, std::nullopt, std::nullopt },
            "live-r" },
        { Item::TaskReportCard { message }, "task-m1" },
        { Item::ContinuationCard { message }, "cont-m1" },
        { Item::ContinuationBurstFailedNotice { message }, "burst-fail-m1" },
        { Item::WorkingMemoryCard { message }, "wm-m1" },
        { Item::ToolGroup { ToolGroupSummary { "tools-x", {}, 0, 0, at, {} } }, "grp-tools-x" },
    };
    for (const auto& c : cases) {
        // The item computes its identifier and the entry stores one, so both are compared with the
        // same text.
        EXPECT_EQ(c.item.id(), QString::fromLatin1(c.id));
        EXPECT_EQ(ChatTranscriptEntry::fromItem(c.item).id, QString::fromLatin1(c.id));
    }
}

// An edited message keeps its row identifier but must compare as different, otherwise the change
// could not be seen by comparing entries.
TEST(ChatTranscriptItem, EqualityFollowsContentNotIdentifier)
{
    const ChatMessageDisplay a = M("m1", ChatRole::user, 0).body("a");
    const ChatMessageDisplay b = M("m1", ChatRole::user, 0).body("b");
    const auto first = ChatTranscriptEntry::fromItem(Item::UserMessage { a });
    const auto second = ChatTranscriptEntry::fromItem(Item::UserMessage { b });
    EXPECT_EQ(first.id, second.id);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, ChatTranscriptEntry::fromItem(Item::UserMessage { a }));
    // Equal entries must have equal hashes, or hashed containers would fail to find them.
    EXPECT_EQ(qHash(first), qHash(ChatTranscriptEntry::fromItem(Item::UserMessage { a })));
    // Same payload, different case.
    EXPECT_NE(Item(Item::UserMessage { a }), Item(Item::SystemMessage { a }));
    // Unequal values may share a hash in general. This expects the row kind to take part in it,
    // because the payload is the same on both sides.
    EXPECT_NE(qHash(Item(Item::UserMessage { a })), qHash(Item(Item::SystemMessage { a })));
    EXPECT_NE(Item(Item::AssistantTextSegment { "r", 0, "x" }),
        Item(Item::AssistantThinkingSegment { "r", 0, "x" }));
    // A piece that gains a follower changes (its gap below does).
    EXPECT_NE(Item(Item::AssistantTextSegment { "r", 0, "x", 1, false }),
        Item(Item::AssistantTextSegment { "r", 0, "x", 1, true }));
    EXPECT_NE(qHash(Item(Item::AssistantTextSegment { "r", 0, "x", 1, false })),
        qHash(Item(Item::AssistantTextSegment { "r", 0, "x", 1, true })));
}

// The headline counts tool names, not details: one detail without names still reads "Tool
// activity", and a, b, a counts as 3 with the repeat included. A call identifier holds its index
// within the message, while a result is identified by the message alone.
TEST(ToolGroupSummary, HeadlineAndDetailIdentity)
{
    ToolGroupSummary group;
    group.details.append(ToolResultEntry::make("m", "fs.read", true, "ok"));
    EXPECT_EQ(group.headline(), QStringLiteral("Tool activity"));
    group.toolNames = { "a" };
    EXPECT_EQ(group.headline(), QStringLiteral("1 tool call"));
    group.toolNames = { "a", "b", "a" };
    EXPECT_EQ(group.headline(), QStringLiteral("3 tool calls"));

    EXPECT_EQ(
        ToolGroupDetail(ToolCallEntry { "m", 2, "n", "", "" }).id(), QStringLiteral("call-m-2"));
    EXPECT_EQ(ToolGroupDetail(ToolResultEntry::make("m", "n", false, "")).id(),
        QStringLiteral("result-m"));
}

// The limit is 500. Exactly 500 letters stay whole, and 501 become the first 500 followed by three
// dots. Length is tested in code units, but the cut counts whole characters, which is why 400
// emoji are marked without losing one.
TEST(ToolResultEntry, CutsLongContentAtCharacters)
{
    const QString exact(500, QLatin1Char('x'));
    const ToolResultEntry whole = ToolResultEntry::make("m", "t", true, exact);
    EXPECT_EQ(whole.content, exact);
    EXPECT_FALSE(whole.truncated);

    const ToolResultEntry cut = ToolResultEntry::make("m", "t", true, exact + QLatin1Char('y'));
    EXPECT_EQ(cut.content, exact + QStringLiteral("..."));
    EXPECT_TRUE(cut.truncated);

    // 400 emoji are 800 code units but only 400 characters: marked, nothing removed.
    QString emoji;
    for (int i = 0; i < 400; ++i)
        emoji += QStringLiteral("\U0001F600");
    const ToolResultEntry astral = ToolResultEntry::make("m", "t", true, emoji);
    EXPECT_TRUE(astral.truncated);
    EXPECT_EQ(astral.content, emoji + QStringLiteral("..."));

    // A cut never splits a character: 499 letters and then flags.
    QString mixed(499, QLatin1Char('a'));
    // Two flags follow, each made of four code units. The text has 507 units but 501 characters,
    // so the cut keeps the 499 letters and one complete flag.
    mixed += QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7");
    const ToolResultEntry flags = ToolResultEntry::make("m", "t", true, mixed);
    EXPECT_EQ(
        flags.content, QString(499, QLatin1Char('a')) + QStringLiteral("\U0001F1EB\U0001F1F7..."));
}

// The two readers differ on text they do not know: parseTaskReportStatus turns it, like a missing
// value, into unknown, while taskReportStatusFromRaw returns no value. "running" can thus be told
// apart from a literal "unknown". Letter case matters, so "Complete" is not recognised.
TEST(TaskReportStatus, LenientAndExactReading)
{
    EXPECT_EQ(parseTaskReportStatus(QStringLiteral("complete")), TaskReportStatus::complete);
    EXPECT_EQ(parseTaskReportStatus(QStringLiteral("in_progress")), TaskReportStatus::inProgress);
    EXPECT_EQ(parseTaskReportStatus(QStringLiteral("Complete")), TaskReportStatus::unknown);
    EXPECT_EQ(parseTaskReportStatus(std::nullopt), TaskReportStatus::unknown);
    EXPECT_EQ(parseTaskReportStatus(QStringLiteral("running")), TaskReportStatus::unknown);
    EXPECT_EQ(taskReportStatusFromRaw(u"unknown"), TaskReportStatus::unknown);
    EXPECT_EQ(taskReportStatusFromRaw(u"running"), std::nullopt);
    EXPECT_EQ(toRaw(TaskReportStatus::inProgress), QStringLiteral("in_progress"));
}
