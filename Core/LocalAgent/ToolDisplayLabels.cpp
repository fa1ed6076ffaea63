/*
 * Turns a tool identifier, and where wanted the JSON arguments of its call, into a short English
 * label. Fixed key and label tables are searched first, and a tool without an entry gets a label
 * built from its identifier. One process-wide atomic decides in label and labelsForGroup whether
 * arguments are looked at. On the action-aware path the tool picks a function or a table, its
 * "action" argument picks the row, and a miss falls back to a more general label. Unreadable
 * arguments act like absent ones, so they lead to a generic label, not an error.
 */
#include "ToolDisplayLabels.h"

#include "Core/Chat/ToolGroupSummary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <atomic>

namespace {

// Atomic so that one thread may set it while others read. Relaxed order is enough because no other
// data is published along with the value.
std::atomic<ToolLabelGranularity> currentGranularity { ToolLabelGranularity::simple };

// Both texts are read as Latin-1, so labels outside that range would come out garbled.
struct Row
{
    const char* key;
    const char* label;
};

// N is deduced from the array, so a table needs no separate count or end marker. The match is
// exact and case-sensitive and the first row wins; a miss gives nullopt so that each caller can
// supply its own default.
template <size_t N> std::optional<QString> lookUp(const Row (&rows)[N], const QString& key)
{
    for (const Row& row : rows) {
        if (key == QLatin1String(row.key))
            return QString::fromLatin1(row.label);
    }
    return std::nullopt;
}

// Keys are whole identifiers, not prefixes: "local.fs.read_all" misses and becomes "Read all fs"
// through fallbackLabel. The general labels for "web", "cron" and the like are repeated as
// defaults on the action-aware path, so change both together.
const Row simpleLabels[] = {
    { "local.fs.read", "Read" },
    { "local.fs.write", "Write" },
    { "local.fs.edit", "Edit" },
    { "local.fs.glob", "Find" },
    { "local.fs.search", "Search" },
    { "local.code.search", "Search" },
    { "local.system.exec", "Run" },
    { "local.system.process", "Process" },
    { "local.perception.capture", "Capture" },
    { "memory", "Memory" },
    { "web", "Web" },
    { "cron", "Schedule" },
    { "session", "Sub-agent" },
    { "guidance", "Attention" },
    { "vault", "Vault" },
    { "vorix.self_iterate", "Self-iterate" },
};

// Upper-cases the first character (a whole surrogate pair when it is one), keeps the rest.
QString upperFirst(const QString& text)
{
    // at(0) below needs at least one character.
    if (text.isEmpty())
        return text;
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

// Trims white space other than line breaks from both ends.
QString trimSpacesKeepingLineBreaks(const QString& text)
{
    // QString::trimmed would remove line breaks too, since isSpace accepts them; hence the
    // explicit exclusions.
    const auto isBlank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x0B) && c != QChar(0x0C)
            && c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029);
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    // On all-blank text the first loop has already moved start to end, so this one does not run
    // and the result is empty.
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// A missing member and one that is not a string both give an empty text, which then matches no
// table row.
QString argument(const QJsonObject& arguments, const char* key)
{
    return arguments.value(QLatin1String(key)).toString();
}

// The action picks a table and the target picks its row. An unknown target keeps the action's
// general label: "update" with "episodic_memory" gives "Update memory".
QString memoryLabel(const QJsonObject& arguments)
{
    const QString action = argument(arguments, "action");
    const QString target = argument(arguments, "target");
    if (action == u"recall") {
        static const Row rows[]
            = { { "working_memory", "Recall tasks" }, { "pending_memory", "Recall pending facts" },
                  { "episodic_memory", "Recall sessions" }, { "knowledge", "Recall knowledge" } };
        return lookUp(rows, target).value_or(QStringLiteral("Recall memory"));
    }
    if (action == u"create") {
        // Decided before the table because it also depends on "kind"; any kind but "note", or
        // none, counts as a task.
        if (target == u"working_memory")
            return argument(arguments, "kind") == u"note" ? QStringLiteral("Add note")
                                                          : QStringLiteral("Add task");
        static const Row rows[]
            = { { "knowledge", "Save knowledge" }, { "pending_memory", "Capture fact" } };
        return lookUp(rows, target).value_or(QStringLiteral("Save memory"));
    }
    if (action == u"update") {
        static const Row rows[]
            = { { "working_memory", "Update task" }, { "knowledge", "Update knowledge" } };
        return lookUp(rows, target).value_or(QStringLiteral("Update memory"));
    }
    if (action == u"close") {
        static const Row rows[] = { { "working_memory", "Close task" },
            { "knowledge", "Retract knowledge" }, { "pending_memory", "Reject pending" } };
        return lookUp(rows, target).value_or(QStringLiteral("Close memory"));
    }
    // These actions read the same whatever the target is.
    static const Row others[] = {
        { "merge", "Merge subjects" },
        { "reparent", "Reparent assertions" },
        { "bulk_update", "Bulk-update memory" },
        { "snooze", "Snooze signal" },
        { "audit", "Audit memory" },
        { "upsert_assertion", "Upsert knowledge" },
        { "upsert_subject", "Upsert subject" },
    };
    return lookUp(others, action).value_or(QStringLiteral("Memory"));
}

QString spawnLabel(const QJsonObject& arguments)
{
    const QString type = argument(arguments, "subagent_type");
    if (type.isEmpty())
        return QStringLiteral("Spawn sub-agent");
    static const Row names[] = {
        { "researcher", "researcher" },
        { "explore", "explorer" },
        { "code_reviewer", "code reviewer" },
        { "bug_reproducer", "bug reproducer" },
        { "spec_reviewer", "spec reviewer" },
    };
    // An unlisted type shows its own name: "test_writer" gives "Spawn test writer". The copy is
    // needed because replace works in place.
    return QStringLiteral("Spawn ")
        + lookUp(names, type).value_or(QString(type).replace(u'_', u' '));
}

QString sessionLabel(const QJsonObject& arguments)
{
    const QString action = argument(arguments, "action");
    if (action == u"spawn")
        return spawnLabel(arguments);
    static const Row rows[] = {
        { "wait_for_completion", "Await sub-agent" },
        { "wait_for_idle", "Await sub-tree idle" },
        { "inspect", "Inspect session" },
        { "control", "Control session" },
        { "list_children", "List sub-agents" },
        { "get_messages", "Read sub-agent messages" },
        { "send_message", "Message sub-agent" },
    };
    return lookUp(rows, action).value_or(QStringLiteral("Sub-agent"));
}

QJsonObject parseArguments(const QString& argsJSON)
{
    // Results are labelled with an empty argument text, so this spares them the parser.
    if (argsJSON.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(argsJSON.toUtf8());
    // Malformed text yields a null document, for which isObject is false, as it is for a top-level
    // array.
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

QString toRaw(ToolLabelGranularity granularity)
{
    return granularity == ToolLabelGranularity::actionAware ? QStringLiteral("actionAware")
                                                            : QStringLiteral("simple");
}

// Reads back what toRaw writes, so the spellings must stay the same in both. Unknown text gives
// nullopt and leaves the default to the caller.
std::optional<ToolLabelGranularity> toolLabelGranularityFromRaw(QStringView raw)
{
    if (raw == u"simple")
        return ToolLabelGranularity::simple;
    if (raw == u"actionAware")
        return ToolLabelGranularity::actionAware;
    return std::nullopt;
}

namespace ToolDisplayLabels {

ToolLabelGranularity granularity() { return currentGranularity.load(std::memory_order_relaxed); }

void setGranularity(ToolLabelGranularity granularity)
{
    currentGranularity.store(granularity, std::memory_order_relaxed);
}

QString simpleLabel(const QString& toolID)
{
    // fallbackLabel is evaluated even when the table has the tool, so it must stay free of side
    // effects.
    return lookUp(simpleLabels, toolID).value_or(fallbackLabel(toolID));
}

QString fallbackLabel(const QString& toolID)
{
    if (toolID.isEmpty())
        return {};
    // Empty parts are skipped, so "web..search" still has two pieces and gives "Search web".
    const QStringList pieces = toolID.split(u'.', Qt::SkipEmptyParts);
    // Only the last two pieces are used, in reverse order: "mcp.Mail.send_draft" gives "Send
    // draft" and "mail", joined as "Send draft mail".
    if (pieces.size() >= 2) {
        const QString last = upperFirst(QString(pieces.last()).replace(u'_', u' '));
        const QString before = pieces.at(pieces.size() - 2).toLower().replace(u'_', u' ');
        const QString joined = trimSpacesKeepingLineBreaks(last + u' ' + before);
        // Pieces made only of underscores turn into blanks, as in "_._"; the raw identifier is
        // shown then instead of an empty label.
        return joined.isEmpty() ? toolID : joined;
    }
    return upperFirst(QString(toolID).replace(u'_', u' '));
}

QString actionAwareLabel(const QString& toolID, const QString& argsJSON)
{
    struct Table
    {
        const char* toolID;
        // Lets each table have its own number of rows. The list does not own them: they live as
        // long as the static array because its braces initialise the list directly. A Table
        // assigned later from a braced list would be left dangling.
        std::initializer_list<Row> rows;
        const char* otherwise;
    };
    static const Table tables[] = {
        { "web", { { "search", "Web search" }, { "fetch", "Read web page" } }, "Web" },
        { "cron",
            { { "create", "Schedule job" }, { "list", "List schedules" },
                { "update", "Update schedule" }, { "delete", "Delete schedule" },
                { "run", "Run job now" }, { "history", "View job history" } },
            "Schedule" },
        { "guidance",
            { { "escalate", "Escalate attention" }, { "list_active", "List attention" },
                { "backlog_snapshot", "Snapshot backlog" },
                { "list_recent_outcomes", "Review outcomes" } },
            "Attention" },
        { "vault",
            { { "request_enrollment", "Add credential" }, { "list_meta", "List credentials" },
                { "dispense", "Use credential" }, { "revoke", "Revoke credential" } },
            "Vault" },
        { "vorix.self_iterate",
            { { "iterate", "Self-iterate" }, { "status", "Check deployment" },
                { "cancel", "Cancel deployment" } },
            "Self-iterate" },
    };
    if (toolID == u"memory")
        return memoryLabel(parseArguments(argsJSON));
    if (toolID == u"session")
        return sessionLabel(parseArguments(argsJSON));
    for (const Table& table : tables) {
        if (toolID != QLatin1String(table.toolID))
            continue;
        // Parsed only after the tool has matched, so a tool without a table costs no JSON parse.
        const QString action = argument(parseArguments(argsJSON), "action");
        // lookUp cannot be used here, as it needs an array whose size is known at compile time.
        for (const Row& row : table.rows) {
            if (action == QLatin1String(row.key))
                return QString::fromLatin1(row.label);
        }
        return QString::fromLatin1(table.otherwise);
    }
    return simpleLabel(toolID);
}

QString label(const QString& toolID, const QString& argsJSON)
{
    return granularity() == ToolLabelGranularity::actionAware ? actionAwareLabel(toolID, argsJSON)
                                                              : simpleLabel(toolID);
}

QStringList labelsForGroup(const ToolGroupSummary& group)
{
    QStringList labels;
    // After this one check the code calls simpleLabel or actionAwareLabel directly, not label, so
    // a change of granularity midway cannot mix both styles in one card. Labels are not merged
    // here: file search and code search give "Search" twice.
    if (granularity() == ToolLabelGranularity::simple) {
        for (const QString& toolID : group.toolNames)
            labels << simpleLabel(toolID);
        return labels;
    }
    // A result repeats its call's label only when the call itself is not in the group.
    QSet<QString> seen;
    // A single pass in order: a call suppresses only the results that stand after it.
    for (const ToolGroupDetail& detail : group.details) {
        if (const ToolCallEntry* call = detail.asToolCall()) {
            seen.insert(call->name);
            labels << actionAwareLabel(call->name, call->argsJSON);
        } else if (const ToolResultEntry* result = detail.asToolResult()) {
            if (seen.contains(result->toolName))
                continue;
            // Without arguments this is the tool's general label, such as "Web", and the check
            // below shows it once however many results share it.
            const QString resultLabel = actionAwareLabel(result->toolName, QString());
            if (!labels.contains(resultLabel))
                labels << resultLabel;
        }
    }
    return labels;
}

} // namespace ToolDisplayLabels
