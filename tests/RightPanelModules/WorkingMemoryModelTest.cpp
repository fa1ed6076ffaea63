/*
 * Checks the rules behind the working-memory list and its cards without any widget, controller or
 * backend. Items are built from JSON literals and handed to functions of the list model and the
 * card model, and the results are compared with tables of expected values. The list tests cover
 * which items a scope and a kind let through, and how typed text becomes a pin. The card tests
 * cover the status badge, saving an edit, changing scope and showing a description. No test shares
 * state with another, so a row can be added to a table without touching the rest.
 */
#include "Core/RightPanel/WorkingMemoryCardModel.h"
#include "Core/RightPanel/WorkingMemoryListModel.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so each literal must be one that fromJSONObject
// accepts. Malformed JSON would arrive there as an empty object.
WorkingMemoryItemDisplay item(const char* json)
{
    return *WorkingMemoryItemDisplay::fromJSONObject(
        QJsonDocument::fromJson(QByteArray(json)).object());
}

// Keeps the order of the list, so comparing ids checks the order of the rows as well as which ones
// are there.
QStringList ids(const QList<WorkingMemoryItemDisplay>& items)
{
    QStringList result;
    for (const auto& i : items)
        result << i.id;
    return result;
}

} // namespace

TEST(WorkingMemoryList, ScopeAndKindRules)
{
    // Each item carries one edge case. A missing and an empty session_id both count as global. "
    // goal " and "PLAN" are tasks despite padding and capitals, while a missing kind and "memo"
    // fall under notes. The session "s1" is there to differ from "S1" by case alone.
    const QList<WorkingMemoryItemDisplay> items {
        item(R"({"id":"g","content":"global note"})"),
        item(R"({"id":"e","content":"empty session","session_id":"","kind":" goal "})"),
        item(R"({"id":"s1","content":"mine","session_id":"S1","kind":"PLAN"})"),
        item(R"({"id":"s2","content":"other","session_id":"S2","kind":"task"})"),
        item(R"({"id":"lc","content":"case","session_id":"s1","kind":"memo"})"),
    };
    using F = WorkingMemoryScopeFilter;
    using K = WorkingMemoryKind;
    // With S1 open, "lc" is absent from the notes because session ids match case-sensitively. With
    // no session open, just the global items remain. Under the all filter the session makes no
    // difference.
    const struct
    {
        F filter;
        std::optional<QString> session;
        QStringList tasks;
        QStringList notes;
    } cases[] = {
        { F::currentAndGlobal, QStringLiteral("S1"), { "e", "s1" }, { "g" } },
        { F::currentAndGlobal, std::nullopt, { "e" }, { "g" } },
        { F::all, std::nullopt, { "e", "s1", "s2" }, { "g", "lc" } },
        { F::all, QStringLiteral("S1"), { "e", "s1", "s2" }, { "g", "lc" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(WorkingMemoryListModel::visibleItems(items, K::task, c.filter, c.session)),
            c.tasks);
        EXPECT_EQ(ids(WorkingMemoryListModel::visibleItems(items, K::note, c.filter, c.session)),
            c.notes);
        // The count is held to the same expected list as the rows, so a number on a chip cannot
        // drift from the cards under it.
        EXPECT_EQ(
            WorkingMemoryListModel::count(items, K::task, c.filter, c.session), c.tasks.size());
    }
    EXPECT_EQ(WorkingMemoryListModel::count({}, K::note, F::currentAndGlobal, std::nullopt), 0);
}

TEST(WorkingMemoryList, RawValuesPinDraftAndScopeButton)
{
    EXPECT_EQ(WorkingMemoryListModel::scopeFilterFromRaw("all"), WorkingMemoryScopeFilter::all);
    EXPECT_EQ(WorkingMemoryListModel::scopeFilterFromRaw("currentAndGlobal"),
        WorkingMemoryScopeFilter::currentAndGlobal);
    // Raw values match exactly: a capital letter is enough to give no filter at all.
    EXPECT_FALSE(WorkingMemoryListModel::scopeFilterFromRaw("All"));
    EXPECT_EQ(WorkingMemoryListModel::toRaw(WorkingMemoryScopeFilter::all), "all");

    // A draft of nothing but white space gives no value, which is different from an empty pin.
    EXPECT_FALSE(WorkingMemoryListModel::pinText(" \n\t "));
    // Trimming touches the ends alone; the line break inside the text survives.
    EXPECT_EQ(
        WorkingMemoryListModel::pinText("  buy milk\nnow\n"), QStringLiteral("buy milk\nnow"));

    // The flag tells whether a session is open. Without one, the narrower filter can show globals
    // alone, and the label says so.
    const auto look = [](WorkingMemoryScopeFilter f, bool s) {
        return WorkingMemoryListModel::scopeButtonLook(f, s).label;
    };
    EXPECT_EQ(look(WorkingMemoryScopeFilter::currentAndGlobal, true), "This session");
    EXPECT_EQ(look(WorkingMemoryScopeFilter::currentAndGlobal, false), "Globals only");
    EXPECT_EQ(look(WorkingMemoryScopeFilter::all, false), "All sessions");
}

TEST(WorkingMemoryCard, StatusBadgeAndToggle)
{
    using T = WorkingMemoryStatusTone;
    const struct
    {
        const char* status;
        // A translation key for the statuses that have one, otherwise the status text itself, as
        // for "blocked".
        const char* keyOrText;
        T tone;
        // The status a press would ask for, or null where the status offers no toggle.
        const char* toggle;
    } cases[] = {
        { "active", "workingMemory.status.continuouslyActive", T::success, "paused" },
        { "in_progress", "workingMemory.status.continuouslyActive", T::success, "paused" },
        { "paused", "workingMemory.status.continuationPaused", T::warning, "active" },
        { "completed", "workingMemory.status.completed", T::info, nullptr },
        { "failed", "workingMemory.status.failed", T::danger, nullptr },
        { "cancelled", "workingMemory.status.cancelled", T::danger, nullptr },
        { "expired", "workingMemory.status.expired", T::danger, nullptr },
        { "inactive", "inactive", T::neutral, nullptr },
        { "blocked", "blocked", T::neutral, nullptr },
    };
    for (const auto& c : cases) {
        const auto badge = WorkingMemoryCardModel::statusBadge(c.status);
        EXPECT_EQ(badge.key.value_or(badge.literal), c.keyOrText) << c.status;
        EXPECT_EQ(badge.tone, c.tone) << c.status;
        const auto toggle = WorkingMemoryCardModel::continuationToggleStatus(c.status);
        // fromLatin1 turns a null pointer into a null string, which equals the fallback on the
        // left, so a null row demands that there is no toggle.
        EXPECT_EQ(toggle.value_or(QString()), QString::fromLatin1(c.toggle)) << c.status;
    }

    // The capital in "Paused" shows that statusText lowers the case before the status is compared.
    const auto pausedTask
        = item(R"({"id":"t","content":"x","kind":"task","lifecycle_status":"Paused"})");
    EXPECT_EQ(pausedTask.statusText(), "paused");
    // Three things must hold together: the item is a task, its status can be toggled, and the
    // second argument is true.
    EXPECT_TRUE(WorkingMemoryCardModel::statusIsToggleable(pausedTask, true));
    EXPECT_FALSE(WorkingMemoryCardModel::statusIsToggleable(pausedTask, false));
    const auto activeNote = item(R"({"id":"n","content":"x","lifecycle_status":"active"})");
    EXPECT_FALSE(WorkingMemoryCardModel::statusIsToggleable(activeNote, true));
    EXPECT_FALSE(WorkingMemoryCardModel::showsProgress(activeNote));
}

TEST(WorkingMemoryCard, EditSheetSaveAndScope)
{
    const auto global = item(R"({"id":"a","content":"hello","session_id":""})");
    const auto padded = item(R"({"id":"b","content":"  hello  ","session_id":"S2"})");
    const struct
    {
        const WorkingMemoryItemDisplay& item;
        const char* draft;
        // No value means there is nothing to write.
        std::optional<QString> saved;
    } cases[] = {
        { global, " \n ", std::nullopt },
        { global, "\n hello \n", std::nullopt },
        { global, "  new\n text \n", QStringLiteral("new\n text") },
        { padded, "  hello  ", QStringLiteral("hello") },
    };
    // The trimmed draft is compared with the content as stored. For "hello" the draft "\n hello
    // \n" is no change, but for the stored "  hello  " the same text left untouched still saves
    // "hello", because the stored padding differs.
    for (const auto& c : cases)
        EXPECT_EQ(WorkingMemoryCardModel::savedContent(c.item, c.draft), c.saved) << c.draft;

    const std::optional<QString> active = QStringLiteral("S1");
    EXPECT_FALSE(WorkingMemoryCardModel::isSessionScoped(global));
    // A global item moves to the open session.
    EXPECT_EQ(WorkingMemoryCardModel::toggledScopeSession(global, active), active);
    // Another session's item goes global, never straight to the open session.
    EXPECT_EQ(WorkingMemoryCardModel::toggledScopeSession(padded, active), std::nullopt);
}

// A description shows for a task when it is not empty and, once trimmed, differs from the content.
// What is returned keeps its own spaces, as " Why: users " does, and a note shows none.
TEST(WorkingMemoryCard, DescriptionOnlyWhenItAddsToTheTitle)
{
    const struct
    {
        const char* json;
        std::optional<QString> shown;
    } cases[] = {
        { R"({"id":"a","content":"Fix login","kind":"task","metadata":{"description":"  Fix login\n"}})",
            std::nullopt },
        { R"({"id":"a","content":"Fix login","kind":"task","metadata":{"description":""}})",
            std::nullopt },
        { R"({"id":"a","content":"Fix login","kind":"task","metadata":{"description":" Why: users "}})",
            QStringLiteral(" Why: users ") },
        { R"({"id":"a","content":"Fix login","metadata":{"description":"note text"}})",
            std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkingMemoryCardModel::descriptionToShow(item(c.json)), c.shown) << c.json;
}
