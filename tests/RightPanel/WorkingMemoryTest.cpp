/*
 * Checks how working-memory JSON becomes the values a card shows: title, status text, scope,
 * subtask progress and the task plan. Each case goes through the two helpers, which parse a
 * literal and build an item from it, and then reads one derived value; the enum resolvers and the
 * budget reader are also called directly. The cases concentrate on odd input, such as wrong types,
 * blanks, unknown words and mixed case, and so record which fallback applies where.
 */
#include "Core/RightPanel/WmTaskMetadata.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject memoryObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Dereferences the optional unchecked, so each literal must be one that fromJSONObject accepts.
// Malformed JSON is not reported here: it simply arrives as an empty object.
WorkingMemoryItemDisplay item(const char* json)
{
    return *WorkingMemoryItemDisplay::fromJSONObject(memoryObject(json));
}

} // namespace

TEST(WorkingMemoryItem, DisplayTitle)
{
    // The title is the first line with text, less its heading marks, an "L12:" prefix and a
    // trailing "[WIP]"; a text that is nothing but "[WIP]" stays. A metadata title wins even when
    // it is only spaces, but an empty one gives way to the content. U+2028 ends a line just as a
    // newline does.
    const struct
    {
        const char* json;
        const char* title;
    } cases[] = {
        { R"({"id":"a","content":"\n  \n## L12: Fix the login flow [WIP]\nmore"})",
            "Fix the login flow" },
        { R"({"id":"a","content":"[WIP]"})", "[WIP]" },
        { R"({"id":"a","content":"# Heading"})", "Heading" },
        { R"({"id":"a","content":"   "})", "   " },
        { R"({"id":"a","content":"c","metadata":{"title":"   "}})", "   " },
        { R"({"id":"a","content":"body","metadata":{"title":""}})", "body" },
        { R"({"id":"a","content":"body","metadata":{"title":7}})", "7" },
        { "{\"id\":\"a\",\"content\":\"\\u2028first\\u2029second\"}", "first" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(item(c.json).displayTitle(), QString::fromUtf8(c.title)) << c.json;
}

TEST(WorkingMemoryItem, StatusKindScopeAndProgress)
{
    EXPECT_EQ(item(R"({"id":"a","content":"","metadata":{"status":true}})").statusText(), "true");
    // An empty lifecycle_status still outranks metadata.status: the result is "active", not "x".
    EXPECT_EQ(item(R"({"id":"a","content":"","lifecycle_status":"","metadata":{"status":"x"}})")
                  .statusText(),
        "active");
    EXPECT_EQ(item(R"({"id":"a","content":"","is_active":false})").statusText(), "inactive");
    EXPECT_EQ(item(R"({"id":"a","content":"","lifecycle_status":"In_Progress"})").statusText(),
        "in_progress");

    // Kinds are trimmed and matched without regard to case, and "goal" is another word for task.
    // Unknown words, even the plural "tasks", become note.
    EXPECT_EQ(WorkingMemoryEnums::resolveKind(QStringLiteral(" GOAL ")), WorkingMemoryKind::task);
    EXPECT_EQ(WorkingMemoryEnums::resolveKind(QStringLiteral("tasks")), WorkingMemoryKind::note);
    EXPECT_EQ(WorkingMemoryEnums::resolveKind(std::nullopt), WorkingMemoryKind::note);
    EXPECT_EQ(WorkingMemoryEnums::resolveLifecycleStatus(QStringLiteral("In_progress")),
        WorkingMemoryLifecycleStatus::inProgress);
    // Unlike a kind, a status is not trimmed, so the leading space makes it unknown and it falls
    // back to active.
    EXPECT_EQ(WorkingMemoryEnums::resolveLifecycleStatus(QStringLiteral(" in_progress")),
        WorkingMemoryLifecycleStatus::active);
    EXPECT_EQ(WorkingMemoryEnums::resolveContinuePolicy(QStringLiteral("Pause")),
        WorkingMemoryContinuePolicy::pause);
    EXPECT_EQ(WorkingMemoryEnums::resolveContinuePolicy(std::nullopt),
        WorkingMemoryContinuePolicy::stopOnCompletion);
    EXPECT_TRUE(WorkingMemoryEnums::isTerminal(WorkingMemoryLifecycleStatus::expired));
    EXPECT_FALSE(WorkingMemoryEnums::isTerminal(WorkingMemoryLifecycleStatus::failed));

    EXPECT_TRUE(item(R"({"id":"a","content":"","session_id":""})").scope().isGlobal());
    EXPECT_EQ(item(R"({"id":"a","content":"","session_id":"s1"})").scope().sessionId, "s1");

    // All four entries count towards the total, even the plain string, but just the two spelled
    // "completed" in either case count as finished; "done" does not. That gives 2 of 4, or 0.5.
    const WorkingMemoryProgress progress = item(R"({"id":"a","content":"","metadata":{"subtasks":[
        {"status":"completed"},{"status":"COMPLETED"},{"status":"done"},"plain"]}})")
                                               .subtaskProgress();
    EXPECT_EQ(progress, (WorkingMemoryProgress { 2, 4 }));
    EXPECT_DOUBLE_EQ(progress.fraction(), 0.5);
    EXPECT_TRUE(item(R"({"id":"a","content":""})").subtaskProgress().isEmpty());
    // The fraction is capped, so 7 of 5 gives 1.0, and a total of zero gives 0.0 instead of a
    // division by zero.
    EXPECT_EQ((WorkingMemoryProgress { 7, 5 }).fraction(), 1.0);
    EXPECT_EQ((WorkingMemoryProgress { 1, 0 }).fraction(), 0.0);
}

TEST(WmTaskMetadata, ReadsThePlan)
{
    // The kind decides whether there is a plan: a note has none even with a subtasks list.
    EXPECT_FALSE(item(R"({"id":"a","content":"c","kind":"note","metadata":{"subtasks":[]}})")
                     .taskMetadata());
    const WmTaskMetadata empty
        = *item(R"({"id":"a","content":"Do it","kind":"plan"})").taskMetadata();
    EXPECT_EQ(empty,
        (WmTaskMetadata { "Do it", std::nullopt, WorkingMemoryLifecycleStatus::active, {},
            std::nullopt, false, std::nullopt, WorkingMemoryContinuePolicy::stopOnCompletion }));

    // One task with a loosely typed value in nearly every field. The subtask with the empty title
    // is dropped, so three entries leave two, and "parent" moves to index 1.
    const WorkingMemoryItemDisplay task = item(R"({"id":"a","content":"body","kind":"task",
        "metadata":{"title":"","status":"COMPLETED","ordered":"never","continue_policy":"Continue",
        "budget":{"max_cost_usd":"2.5"},
        "subtasks":[{"id":7,"title":"seven","ordered":1,"subtasks":[]},{"id":"x","title":""},
                    {"id":"p","title":"parent","status":"done",
                     "subtasks":[{"id":"c","title":"child","status":"paused"}]}]}})");
    const WmTaskMetadata plan = *task.taskMetadata();
    // The plan keeps the empty metadata title as it is, while displayTitle falls back to the
    // content.
    EXPECT_EQ(plan.title, QString());
    EXPECT_EQ(task.displayTitle(), "body");
    EXPECT_EQ(plan.status, WorkingMemoryLifecycleStatus::completed);
    EXPECT_FALSE(plan.ordered);
    EXPECT_EQ(plan.continuePolicy, WorkingMemoryContinuePolicy::continueAuto);
    EXPECT_EQ(plan.budget, (WmTaskBudget { std::nullopt, 2.5, std::nullopt }));
    ASSERT_EQ(plan.subtasks.size(), 2);
    EXPECT_EQ(plan.subtasks[0].id, "7");
    EXPECT_EQ(plan.subtasks[0].ordered, true);
    // An empty nested list reads as no list at all, which differs from the parent's list below.
    EXPECT_EQ(plan.subtasks[0].subtasks, std::nullopt);
    EXPECT_EQ(plan.subtasks[1].status, WorkingMemoryLifecycleStatus::active);
    ASSERT_TRUE(plan.subtasks[1].subtasks);
    EXPECT_EQ(plan.subtasks[1].subtasks->at(0).status, WorkingMemoryLifecycleStatus::paused);

    using V = WorkingMemoryMetadataValue;
    // A budget without one usable limit is no budget, whether its value is unreadable or the
    // object is empty.
    EXPECT_EQ(WmTaskBudget::fromMetadataValue(V::object({ { "max_cost_usd", V::string("much") } })),
        std::nullopt);
    EXPECT_EQ(WmTaskBudget::fromMetadataValue(V::object({})), std::nullopt);
    // Fractional rounds are cut, not rounded: 3.9 becomes 3.
    EXPECT_EQ(
        WmTaskBudget::fromMetadataValue(V::object({ { "max_rounds", V::floatingPoint(3.9) } })),
        (WmTaskBudget { 3, std::nullopt, std::nullopt }));
}
