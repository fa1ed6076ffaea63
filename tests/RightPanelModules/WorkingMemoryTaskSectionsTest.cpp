/*
 * Checks what the WorkingMemoryTaskSections functions derive from a working memory item: rows of
 * criteria, tasks and phases, budget figures, the header over the item's content, and progress
 * counts. Metadata is written as raw JSON, wrapped into an item by the two helpers below and
 * parsed on the way, so the cases cover badly typed and missing values as well as good ones. Most
 * tests are tables that pair such JSON with the exact result expected.
 */
#include "Core/RightPanel/WorkingMemoryTaskSections.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace S = WorkingMemoryTaskSections;
using Tone = WorkingMemoryStatusTone;

namespace {

// The parsed item is dereferenced unchecked, so the JSON must be an object that fromJSONObject
// accepts. QJsonDocument does not throw on malformed text: it yields an empty object.
WorkingMemoryItemDisplay sectionItem(const QByteArray& json)
{
    return *WorkingMemoryItemDisplay::fromJSONObject(QJsonDocument::fromJson(json).object());
}

WorkingMemoryItemDisplay withMetadata(
    const QByteArray& metadata, const char* kind = "task", const char* content = "Ship the report")
{
    // The arguments are spliced in without escaping: metadata must be a complete JSON value, and
    // content must already be escaped for JSON. A case that wants a newline therefore writes \\n
    // in C++, which reaches the parser as the escape \n.
    return sectionItem(QByteArray(R"({"id":"w","content":")") + content + R"(","kind":")" + kind
        + R"(","metadata":)" + metadata + "}");
}

} // namespace

TEST(WorkingMemoryTaskSections, CriteriaReadEveryElementAndTheMetFlagLeniently)
{
    // Each of the eight elements gives a row in its own place, even the bare string and the 42,
    // which become empty, unmet rows. "YES" and 1 count as met, "no" and 0.0 do not, and text wins
    // over description.
    const auto rows = S::criteria(withMetadata(R"({"criteria":[
        "plain string", {"text":"yes in capitals","met":"YES"}, {"text":"missing"},
        {"text":"no","met":"no"}, {"text":"wins","description":"loses","met":1},
        {"description":"only description","met":true}, {"met":0.0}, 42]})"));
    const QList<S::CheckRow> expected {
        { QString(), false },
        { "yes in capitals", true },
        { "missing", false },
        { "no", false },
        { "wins", true },
        { "only description", true },
        { QString(), false },
        { QString(), false },
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(S::criteria(withMetadata(R"({"criteria":[]})")).isEmpty());
    EXPECT_TRUE(S::criteria(withMetadata(R"({"criteria":"all of them"})")).isEmpty());
}

TEST(WorkingMemoryTaskSections, TaskRowsTakeStatusExactly)
{
    const auto rows = S::tasks(withMetadata(R"({"tasks":[
        {"title":"a","status":"Done"}, {"title":"b"}, {"description":"c","status":"completed"},
        {"title":"d","status":"in_progress"}, {"title":"e","status":"blocked"},
        {"title":"f","status":"cancelled"}, {"title":"g","status":"done"}, null]})"));
    // The size must hold before the loop, which indexes the expected array by the row count and
    // would read past its end if there were more rows.
    ASSERT_EQ(rows.size(), 8);
    const struct
    {
        QString title;
        QString status;
        bool done;
        Tone tone;
    } expected[] = {
        { "a", "Done", false, Tone::neutral },
        { "b", "todo", false, Tone::neutral },
        { "c", "completed", true, Tone::success },
        { "d", "in_progress", false, Tone::info },
        { "e", "blocked", false, Tone::warning },
        { "f", "cancelled", false, Tone::danger },
        { "g", "done", true, Tone::success },
        { "", "todo", false, Tone::neutral },
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].title, expected[i].title);
        EXPECT_EQ(rows[i].status, expected[i].status);
        EXPECT_EQ(rows[i].done, expected[i].done);
        EXPECT_EQ(rows[i].tone, expected[i].tone);
    }
}

TEST(WorkingMemoryTaskSections, ActivePhaseByIndexOrStatus)
{
    const QByteArray phases
        = R"([{"title":"Plan"},{"title":"Build","status":"done"},{"status":"in_progress"},{"title":"Ship","status":"completed"}])";
    // Returns one active flag per phase. The index is inserted as raw JSON, so 1.9 is a number and
    // "\"2\"" a string; an empty argument leaves the key out altogether.
    const auto active = [&](const QByteArray& index) {
        QList<bool> flags;
        const QByteArray metadata = index.isEmpty()
            ? "{\"phases\":" + phases + "}"
            : "{\"phases\":" + phases + ",\"active_phase_index\":" + index + "}";
        for (const auto& row : S::phases(withMetadata(metadata)))
            flags << row.active;
        return flags;
    };
    // The third phase is always active through its status.
    EXPECT_EQ(active(""), (QList<bool> { true, false, true, false }));
    // The numeric string is read as index 2, the phase that is active anyway; had it been ignored,
    // the first phase would be lit as in the case above.
    EXPECT_EQ(active("\"2\""), (QList<bool> { false, false, true, false }));
    // The fraction is cut off, not rounded: 1.9 selects index 1, the second phase.
    EXPECT_EQ(active("1.9"), (QList<bool> { false, true, true, false }));
    // An index outside the list selects nothing. It is not clamped, which would light the last
    // phase here and the first one for -1.
    EXPECT_EQ(active("7"), (QList<bool> { false, false, true, false }));
    EXPECT_EQ(active("-1"), (QList<bool> { false, false, true, false }));
    // Text that is no number counts as a missing index, so the first phase is active again.
    EXPECT_EQ(active("\"second\""), (QList<bool> { true, false, true, false }));

    const auto rows = S::phases(withMetadata("{\"phases\":" + phases + "}"));
    EXPECT_EQ(rows[2].number, 3);
    EXPECT_FALSE(rows[2].title.has_value()); // the view writes "Phase 3"
    EXPECT_EQ(rows[1].tone, Tone::neutral); // "done" is no phase word
    EXPECT_EQ(rows[2].tone, Tone::info);
    EXPECT_EQ(rows[3].tone, Tone::success);
    EXPECT_EQ(rows[0].status, "pending");
}

TEST(WorkingMemoryTaskSections, BudgetFigures)
{
    // Figures stand in the order rounds, cost, time, and {} marks one the budget does not give.
    // Cost is in thousandths of a dollar (2.5 gives "2500") and time in whole minutes rounded down
    // (59 seconds give "0", 90 give "1"). An empty or non-object budget gives no figures at all.
    const struct
    {
        QByteArray budget;
        std::optional<S::BudgetFigures> figures;
    } cases[] = {
        { R"({"max_time_seconds":59})", S::BudgetFigures { {}, {}, "0" } },
        { R"({"max_time_seconds":3600})", S::BudgetFigures { {}, {}, "60" } },
        { R"({"max_cost_usd":2.5})", S::BudgetFigures { {}, "2500", {} } },
        { R"({"max_rounds":12})", S::BudgetFigures { "12", {}, {} } },
        { R"({"max_rounds":3,"max_cost_usd":0.012,"max_time_seconds":90})",
            S::BudgetFigures { "3", "12", "1" } },
        { R"({})", std::nullopt },
        { R"("lots")", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget.toStdString());
        EXPECT_EQ(S::budget(withMetadata("{\"budget\":" + c.budget + "}")), c.figures);
    }
    // A note has no task plan and so no budget.
    EXPECT_EQ(S::budget(withMetadata(R"({"budget":{"max_rounds":3}})", "note")), std::nullopt);
}

TEST(WorkingMemoryTaskSections, ContentOrRawSection)
{
    using H = S::ContentHeader;
    // A note shows its content under the content header even when it has criteria. A task shows it
    // as raw only when no tasks, phases or subtasks were read: a budget or an empty criteria list
    // does not prevent that, but even phases of [1] do. Titles are compared with surrounding
    // whitespace trimmed.
    const struct
    {
        const char* kind;
        const char* content;
        QByteArray metadata;
        std::optional<H> header;
    } cases[] = {
        // Content that only repeats the title says nothing more.
        { "note", "  Ship the report\\n", R"({"title":"Ship the report"})", std::nullopt },
        { "task", "Ship the report", R"({"title":" Ship the report "})", std::nullopt },
        { "note", "Ship the report by Friday", R"({"title":"Report"})", H::content },
        { "note", "Body text", R"({"title":"Report","criteria":[{"text":"x"}]})", H::content },
        { "task", "Body text", R"({"title":"Report","budget":{"max_rounds":3}})", H::raw },
        { "task", "Body text", R"({"title":"Report","tasks":[{"title":"x"}]})", std::nullopt },
        { "task", "Body text", R"({"title":"Report","phases":[1]})", std::nullopt },
        { "task", "Body text",
            R"({"title":"Report","subtasks":[{"id":"1","title":"x","status":"active"}]})",
            std::nullopt },
        { "task", "Body text", R"({"title":"Report","criteria":[]})", H::raw },
        { "note", "   ", R"({})", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata.toStdString());
        EXPECT_EQ(S::contentSection(withMetadata(c.metadata, c.kind, c.content)), c.header);
    }
}

TEST(WorkingMemoryTaskSections, ProgressCountsFromSubtasks)
{
    // The bare string counts towards the total of four, and "Completed" counts as done despite its
    // capital, unlike a task row's status. One of four gives the fraction 0.25.
    const auto progress = withMetadata(R"({"subtasks":[
        {"id":"1","title":"a","status":"Completed"}, "plain", {"id":"3","title":"c"},
        {"id":"4","title":"d","status":"active"}]})")
                              .subtaskProgress();
    EXPECT_EQ(S::progressCounts(progress), (std::pair<qint64, qint64>(1, 4)));
    EXPECT_DOUBLE_EQ(progress.fraction(), 0.25);
    // A total of zero or an unknown completed count gives no counts, rather than "0 of 0" or a
    // guess.
    EXPECT_EQ(S::progressCounts({ 0, 0 }), std::nullopt);
    EXPECT_EQ(S::progressCounts({ std::nullopt, 3 }), std::nullopt);
    // Only the sum of the two indents is pinned, so moving width from one to the other would still
    // pass.
    EXPECT_EQ(S::subtaskIndent(1) + S::subtaskIndent(2), 42);
}
