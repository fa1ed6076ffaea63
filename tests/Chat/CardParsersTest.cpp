/*
 * Feeds chat messages with hand-made metadata to the task report and continuation card parsers and
 * compares the resulting card data. Recognition depends on exact metadata values, while reading is
 * lenient: missing, blank or malformed values fall back to defaults instead of failing. Most cards
 * are compared as whole structures, so a change to a default or to the order of fields shows up
 * here. Raw prompts are returned only when the caller's flag asks for them.
 */
#include "ChatTestMessages.h"

#include "Core/Chat/ContinuationCardParser.h"
#include "Core/Chat/TaskReportParser.h"

#include <gtest/gtest.h>

TEST(TaskReportParser, RecognisesAndReadsTheCard)
{
    EXPECT_TRUE(
        TaskReportParser::isTaskReport(M("m", ChatRole::system, 0).meta("type", "task_report")));
    // The type is compared exactly, without trimming, so one leading space is enough to miss.
    EXPECT_FALSE(
        TaskReportParser::isTaskReport(M("m", ChatRole::system, 0).meta("type", " task_report")));
    EXPECT_FALSE(TaskReportParser::isTaskReport(M("m", ChatRole::system, 0)));

    // "running" is not a status the parser knows, so it reads as unknown; the other fields show
    // their defaults.
    const TaskReportData defaults = TaskReportParser::parse(
        M("m", ChatRole::system, 0).meta("type", "task_report").meta("status", "running"));
    EXPECT_EQ(defaults,
        (TaskReportData { "Sub-session Task", TaskReportStatus::unknown, 0, std::nullopt,
            std::nullopt, {}, std::nullopt }));

    // Text values are trimmed. The summary is blank after trimming, so the body takes its place
    // and gives "Done.".
    const TaskReportData full = TaskReportParser::parse(M("m", ChatRole::system, 0)
                                                            .body(" Done. ")
                                                            .meta("title", " Build ")
                                                            .meta("status", "complete")
                                                            .meta("round_count", "+7")
                                                            .meta("duration", " 3m ")
                                                            .meta("summary", "  ")
                                                            .meta("tags", "a, b")
                                                            .meta("session_id", " sub1 "));
    EXPECT_EQ(full,
        (TaskReportData { "Build", TaskReportStatus::complete, 7, QStringLiteral("3m"),
            QStringLiteral("Done."), { "a", "b" }, QStringLiteral("sub1") }));
    // With both the summary and the body blank there is nothing to fall back on, and the summary
    // stays unset rather than empty.
    EXPECT_EQ(
        TaskReportParser::parse(M("m", ChatRole::system, 0).body(" ").meta("summary", "")).summary,
        std::nullopt);
}

TEST(TaskReportParser, RoundCountsAndTags)
{
    // The whole text must be one integer, with an optional sign. "3 " gives 0 because of its
    // trailing space, and so does a number too large for 64 bits.
    const struct
    {
        const char* text;
        qint64 count;
    } counts[] = { { "3", 3 }, { "3 ", 0 }, { "+7", 7 }, { "-2", -2 }, { "", 0 }, { "+", 0 },
        { "1.5", 0 }, { "99999999999999999999", 0 } };
    for (const auto& c : counts)
        EXPECT_EQ(TaskReportParser::parseRoundCount(QString::fromUtf8(c.text)), c.count) << c.text;

    // A JSON array is tried first, then a comma-separated list. In an array, numbers and booleans
    // become text (true is "1", false is "0"), while null and blank entries are dropped. Text that
    // is not an array is split at commas, so the object and the broken array each survive as a
    // single tag.
    const struct
    {
        std::optional<QString> text;
        QStringList tags;
    } tags[] = {
        { std::nullopt, {} },
        { QStringLiteral(""), {} },
        { QStringLiteral(R"(["alpha", " ", 2])"), { "alpha", "2" } },
        { QStringLiteral("[]"), {} },
        { QStringLiteral(R"([true, false, null, "x"])"), { "1", "0", "x" } },
        { QStringLiteral(" a, ,b,,"), { "a", "b" } },
        { QStringLiteral(R"({"a":1})"), { R"({"a":1})" } },
        { QStringLiteral("[broken"), { "[broken" } },
    };
    for (const auto& c : tags)
        EXPECT_EQ(TaskReportParser::parseTags(c.text), c.tags) << qPrintable(c.text.value_or("-"));
}

TEST(ContinuationCardParser, Tests)
{
    // A continuation card can be marked by its type or by its synthetic kind; the other two cards
    // are shown by type. The last row shows that case matters.
    const struct
    {
        const char* key;
        const char* value;
        bool continuation;
        bool burst;
        bool workingMemory;
    } cases[] = {
        { "type", "continuation_card", true, false, false },
        { "synthetic_kind", "vorix.continuation_v1", true, false, false },
        { "type", "continuation_burst_failed", false, true, false },
        { "type", "working_memory_card", false, false, true },
        { "type", "Continuation_card", false, false, false },
    };
    for (const auto& c : cases) {
        // Each message goes through all three checks, so a row also proves that the other kinds do
        // not claim it.
        const ChatMessageDisplay message = M("m", ChatRole::system, 0).meta(c.key, c.value);
        EXPECT_EQ(ContinuationCardParser::isContinuationCard(message), c.continuation) << c.value;
        EXPECT_EQ(ContinuationCardParser::isBurstFailedNotice(message), c.burst) << c.value;
        EXPECT_EQ(ContinuationCardParser::isWorkingMemoryCard(message), c.workingMemory) << c.value;
    }
}

TEST(ContinuationCardParser, DefaultsForASyntheticMessage)
{
    const ChatMessageDisplay synthetic = M("m", ChatRole::assistant, 0)
                                             .body("Resume")
                                             .meta("synthetic_kind", "vorix.continuation_v1");
    // There is no payload, so these are the fallback texts; the summary is built around the
    // fallback title.
    const ContinuationCardData expected { "Continuation",
        "Automatic continuation for item 'Continuation'.",
        QStringLiteral("Vorix resumed this item after the session went idle."), std::nullopt,
        QStringLiteral("Item"), "Automatic continuation", std::nullopt, std::nullopt, false };
    EXPECT_EQ(ContinuationCardParser::parse(synthetic, false), expected);
    ContinuationCardData staff = expected;
    // For a synthetic message the body is the prompt, and it is exposed only when the second
    // argument is true.
    staff.rawPrompt = QStringLiteral("Resume");
    EXPECT_EQ(ContinuationCardParser::parse(synthetic, true), staff);

    ChatMessageDisplay typed = synthetic;
    // Once the type marks it as a card, the body no longer serves as the prompt, even though the
    // synthetic kind is still set.
    typed.metadata.insert(QStringLiteral("type"), QStringLiteral("continuation_card"));
    EXPECT_EQ(ContinuationCardParser::parse(typed, true).rawPrompt, std::nullopt);
    // A typed card takes its prompt from card.admin in the payload, trimmed from " p " to "p". The
    // flag still decides whether it is returned.
    typed.metadata.insert(QStringLiteral("continuation"),
        QStringLiteral(R"({"card":{"admin":{"raw_prompt":" p "}}})"));
    EXPECT_EQ(ContinuationCardParser::parse(typed, true).rawPrompt, QStringLiteral("p"));
    EXPECT_EQ(ContinuationCardParser::parse(typed, false).rawPrompt, std::nullopt);
}

TEST(ContinuationCardParser, PayloadMembers)
{
    // Parses a typed card with the given payload and the flag off, so raw prompts play no part in
    // the checks below.
    const auto parse = [](const char* payload) {
        return ContinuationCardParser::parse(M("m", ChatRole::assistant, 0)
                                                 .meta("type", "continuation_card")
                                                 .meta("continuation", payload),
            false);
    };
    // The label is made from the kind: "working_memory" becomes "Working memory", with a capital
    // first letter. Inside the summary sentence it stays in lower case.
    const ContinuationCardData kind
        = parse(R"({"working_item_kind":"working_memory","title":"T"})");
    EXPECT_EQ(kind.kindLabel, QStringLiteral("Working memory"));
    EXPECT_EQ(kind.title, QStringLiteral("T"));
    EXPECT_EQ(kind.summary, QStringLiteral("Automatic continuation for working memory 'T'."));

    // Members of the inner card win over outer ones, so the title is "Inner" and not "outer". The
    // empty focus gives way to the advisory's suggestion, and the numeric directive 7 is read as
    // the text "7".
    const ContinuationCardData card
        = parse(R"({"title":"outer","card":{"kind_label":"Task","title":" Inner ",
        "summary":"S","description":"D","focus":"","trigger_label":"Idle"},
        "advisory":{"suggested_next_focus":"next"},"policy":{"directive":7,"allow_self_pause":false}})");
    EXPECT_EQ(card,
        (ContinuationCardData { "Inner", "S", QStringLiteral("D"), QStringLiteral("next"),
            QStringLiteral("Task"), "Idle", std::nullopt, QStringLiteral("7"), true }));

    // Only a real false or the number 0 turns the chip on. The string "false", a missing member
    // and a policy that is not an object leave it off.
    const struct
    {
        const char* policy;
        bool chip;
    } chips[] = {
        { R"({"policy":{"allow_self_pause":false}})", true },
        { R"({"policy":{"allow_self_pause":0}})", true },
        { R"({"policy":{"allow_self_pause":true}})", false },
        { R"({"policy":{"allow_self_pause":"false"}})", false },
        { R"({"policy":{}})", false },
        { R"({"policy":"x"})", false },
    };
    for (const auto& c : chips)
        EXPECT_EQ(parse(c.policy).noSelfPauseChip, c.chip) << c.policy;

    // Malformed payloads read as empty.
    for (const char* payload : { "not json", "[1]", "", R"({"card":"x","advisory":[]})" }) {
        // A member of the wrong type, such as a string for the card, is treated as absent rather
        // than as an error.
        const ContinuationCardData data = parse(payload);
        EXPECT_EQ(data.title, QStringLiteral("Continuation")) << payload;
        EXPECT_EQ(data.kindLabel, QStringLiteral("Item")) << payload;
    }
    // The underscore turns into a space, which leaves only blanks, so the default label applies.
    EXPECT_EQ(parse(R"({"working_item_kind":" _ "})").kindLabel, QStringLiteral("Item"));
    // A boolean label is converted to text in the same way as a boolean tag.
    EXPECT_EQ(parse(R"({"card":{"kind_label":true}})").kindLabel, QStringLiteral("1"));
    // Capitalizing works on characters rather than bytes, so the accented first letter is raised
    // too.
    EXPECT_EQ(parse(R"({"working_item_kind":"édition_x"})").kindLabel, QStringLiteral("Édition x"));
}

TEST(ContinuationCardParser, WorkingMemoryItem)
{
    const auto card = [](const char* item) {
        return M("m", ChatRole::system, 0)
            .meta("type", "working_memory_card")
            .meta("wm_item", item);
    };
    // In turn: blank, not JSON, an array instead of an object, and an object without content. None
    // of them yields an item.
    for (const char* item : { "  ", "not json", R"([{"id":"a","content":"b"}])", R"({"id":"a"})" })
        EXPECT_EQ(ContinuationCardParser::workingMemoryItem(card(item)), std::nullopt) << item;
    // The item itself is valid here, but without the working memory type the message is not read.
    EXPECT_EQ(ContinuationCardParser::workingMemoryItem(
                  M("m", ChatRole::system, 0).meta("wm_item", R"({"id":"a","content":"b"})")),
        std::nullopt);

    // A fixed clock makes the result predictable: the payload has no pin time, so pinnedAt takes
    // the value this function returns.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(42, Qt::UTC);
    const auto item = ContinuationCardParser::workingMemoryItem(
        card(R"({"id":"wm1","content":"Fix","position":2,"metadata":{"n":3}})"),
        [now] { return now; });
    // Stops the test here if there is no item, since the lines below dereference it.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, QStringLiteral("wm1"));
    EXPECT_EQ(item->pinnedAt, now);
    EXPECT_EQ(item->position, 2);
    EXPECT_EQ(item->metadata.value(QStringLiteral("n")), WorkingMemoryMetadataValue::integer(3));
}
