/*
 * Checks the short labels shown for tool calls, first from the tool's id alone and then with the
 * "action" in its JSON arguments. A process-wide granularity decides which of the two label() and
 * labelsForGroup() use, while simpleLabel() and actionAwareLabel() are called directly and do not
 * depend on it here. Tests that switch the granularity do so through a scoped object, so that the
 * next test starts from the simple setting again.
 */
#include "Core/LocalAgent/ToolDisplayLabels.h"

#include "Core/Chat/ToolGroupSummary.h"

#include <gtest/gtest.h>

namespace {

// Sets the process-wide granularity for one scope.
class ScopedGranularity
{
public:
    // The old value is saved in the initializer list, before the body changes the setting. Without
    // the restore in the destructor, the check of the default in the first test would depend on
    // the order of the tests.
    explicit ScopedGranularity(ToolLabelGranularity granularity)
        : m_old(ToolDisplayLabels::granularity())
    {
        ToolDisplayLabels::setGranularity(granularity);
    }
    ~ScopedGranularity() { ToolDisplayLabels::setGranularity(m_old); }

private:
    ToolLabelGranularity m_old;
};

// A call carries the argument text that the action is read from. The entry made by result() below
// has none, so its label can come only from the tool's name.
ToolCallEntry call(const char* name, const char* args = "")
{
    return ToolCallEntry { "m", 0, QString::fromUtf8(name), {}, QString::fromUtf8(args) };
}

ToolResultEntry result(const char* name)
{
    return ToolResultEntry::make("m", QString::fromUtf8(name), true, {});
}

} // namespace

TEST(ToolDisplayLabels, SimpleAndFallbackLabels)
{
    // This checks the process-wide default and must run with no ScopedGranularity alive.
    EXPECT_EQ(ToolDisplayLabels::granularity(), ToolLabelGranularity::simple);
    // Known ids match exactly, including case. Other ids are split at the dots: the last part
    // comes first with a capital, then the part before it in lower case, with underscores as
    // spaces. So "mcp.Big_Tools.x" gives "X big tools", and the empty part in "a..b" is passed
    // over. A blank last part leaves just the lower-case "x", and an id with nothing but blanks
    // and dots comes back unchanged.
    const struct
    {
        const char* toolID;
        const char* label;
    } rows[] = {
        { "local.fs.read", "Read" },
        { "local.code.search", "Search" },
        { "local.perception.capture", "Capture" },
        { "session", "Sub-agent" },
        { "vorix.self_iterate", "Self-iterate" },
        { "", "" },
        { "Local.FS.Read", "Read fs" },
        { "mcp.calendar.create_event", "Create event calendar" },
        { "mcp.Big_Tools.x", "X big tools" },
        { "a..b", "B a" },
        { "x. ", "x" },
        { " . ", " . " },
        { ".", "." },
        { "web_search", "Web search" },
        { "élan_vital", "Élan vital" },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ToolDisplayLabels::simpleLabel(QString::fromUtf8(row.toolID)),
            QString::fromUtf8(row.label))
            << row.toolID;
        // The simple granularity never reads the arguments.
        EXPECT_EQ(ToolDisplayLabels::label(QString::fromUtf8(row.toolID), R"({"action":"x"})"),
            QString::fromUtf8(row.label));
    }
    // The action-aware form has its own labels for memory, yet with the simple setting the action
    // is ignored.
    EXPECT_EQ(ToolDisplayLabels::label("memory", R"({"action":"audit"})"), "Memory");
}

TEST(ToolDisplayLabels, ActionAwareLabels)
{
    // The action picks the verb, and for memory the target and kind refine the noun:
    // "working_memory" gives "Add task", but with the kind "note" it is "Add note". An unknown or
    // missing target falls back to plain "memory". Arguments that are not a JSON object, or whose
    // action is not text or not known, fall back to the simple label. Matching is case-sensitive,
    // so "Spawn" is not "spawn".
    const struct
    {
        const char* toolID;
        const char* args;
        const char* label;
    } rows[] = {
        { "memory", R"({"action":"create","target":"working_memory"})", "Add task" },
        { "memory", R"({"action":"create","target":"working_memory","kind":"note"})", "Add note" },
        { "memory", R"({"action":"recall","target":"episodic_memory"})", "Recall sessions" },
        { "memory", R"({"action":"recall","target":"elsewhere"})", "Recall memory" },
        { "memory", R"({"action":"close","target":"pending_memory"})", "Reject pending" },
        { "memory", R"({"action":"update"})", "Update memory" },
        { "memory", R"({"action":"bulk_update","target":"knowledge"})", "Bulk-update memory" },
        { "memory", R"(["action","create"])", "Memory" },
        { "memory", "create", "Memory" },
        { "memory", R"({"action":3})", "Memory" },
        { "memory", "", "Memory" },
        { "session", R"({"action":"spawn","subagent_type":"explore"})", "Spawn explorer" },
        { "session", R"({"action":"spawn","subagent_type":"data_analyst"})", "Spawn data analyst" },
        { "session", R"({"action":"spawn"})", "Spawn sub-agent" },
        { "session", R"({"action":"send_message"})", "Message sub-agent" },
        { "session", R"({"action":"Spawn"})", "Sub-agent" },
        { "web", R"({"action":"fetch"})", "Read web page" },
        { "cron", R"({"action":"history"})", "View job history" },
        { "cron", R"({})", "Schedule" },
        { "guidance", R"({"action":"list_recent_outcomes"})", "Review outcomes" },
        { "vault", R"({"action":"dispense"})", "Use credential" },
        { "vorix.self_iterate", R"({"action":"status"})", "Check deployment" },
        { "local.fs.read", R"({"action":"search"})", "Read" },
        { "mcp.calendar.create_event", R"({"action":"search"})", "Create event calendar" },
        { "", R"({"action":"search"})", "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ToolDisplayLabels::actionAwareLabel(
                      QString::fromUtf8(row.toolID), QString::fromUtf8(row.args)),
            QString::fromUtf8(row.label))
            << row.toolID << " " << row.args;

    // The rows above call the action-aware function directly. From here on, label() is expected to
    // follow the setting as well.
    ScopedGranularity actionAware(ToolLabelGranularity::actionAware);
    EXPECT_EQ(ToolDisplayLabels::label("web", R"({"action":"search"})"), "Web search");
}

TEST(ToolDisplayLabels, GroupLabels)
{
    ToolGroupSummary group;
    group.toolNames = QStringList { "local.fs.read", "local.fs.read" };
    // The details name a different tool on purpose: with the simple setting the labels come from
    // toolNames, duplicates included, and the cron call has no effect.
    group.details = { call("cron", R"({"action":"list"})") };
    EXPECT_EQ(ToolDisplayLabels::labelsForGroup(group), (QStringList { "Read", "Read" }));
    // The details are still filled in, so the empty result shows that they do not stand in for
    // missing names.
    group.toolNames.clear();
    EXPECT_EQ(ToolDisplayLabels::labelsForGroup(group), QStringList());

    ScopedGranularity actionAware(ToolLabelGranularity::actionAware);
    // Now the labels come from the details, as toolNames is empty. Calls keep their duplicates, so
    // two equal cron calls give two labels. A result adds nothing after a call of the same tool,
    // so "Recall tasks" is not followed by "Memory". Two results of "web" with no call give a
    // single "Web".
    const struct
    {
        QList<ToolGroupDetail> details;
        QStringList labels;
    } rows[] = {
        { { call("memory", R"({"action":"recall","target":"working_memory"})"), result("memory") },
            { "Recall tasks" } },
        { { result("web"), result("web") }, { "Web" } },
        { { call("cron", R"({"action":"list"})"), call("cron", R"({"action":"list"})") },
            { "List schedules", "List schedules" } },
        // A result is dropped when an equal label is already there, even from another tool.
        { { call("local.fs.glob"), result("local.fs.read"), result("local.code.search"),
              result("local.fs.search") },
            { "Find", "Read", "Search" } },
        { {}, {} },
    };
    for (const auto& row : rows) {
        group.details = row.details;
        EXPECT_EQ(ToolDisplayLabels::labelsForGroup(group), row.labels)
            << row.labels.join(',').toStdString();
    }
}

// Raw values must survive a round trip, and reading them is case-sensitive: a wrong capital gives
// nullopt, not a default.
TEST(ToolDisplayLabels, GranularityRawValues)
{
    for (ToolLabelGranularity granularity :
        { ToolLabelGranularity::simple, ToolLabelGranularity::actionAware })
        EXPECT_EQ(toolLabelGranularityFromRaw(toRaw(granularity)), granularity);
    EXPECT_EQ(toolLabelGranularityFromRaw(u"ActionAware"), std::nullopt);
}
