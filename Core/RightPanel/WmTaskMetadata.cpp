/*
 * Builds a typed task plan from a loose metadata map. `WmTaskMetadata::fromMetadata` reads the top
 * level and leaves the budget and the subtasks to their own readers; `subtaskList` and
 * `WmTaskSubtask::fromMetadataValue` call each other, so steps are read as deep as they nest. The
 * entry helpers return none for a missing key and leave the default to their caller. The task and
 * each subtask then copy their map and remove the keys they took over, which leaves the rest in
 * `otherEntries`.
 */
#include "WmTaskMetadata.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

namespace {

using Metadata = QMap<QString, WorkingMemoryMetadataValue>;

std::optional<QString> stringEntry(const Metadata& metadata, const QString& key)
{
    const auto it = metadata.constFind(key);
    return it == metadata.constEnd() ? std::nullopt : it->stringValue();
}

std::optional<bool> boolEntry(const Metadata& metadata, const QString& key)
{
    const auto it = metadata.constFind(key);
    return it == metadata.constEnd() ? std::nullopt : it->boolValue();
}

WorkingMemoryLifecycleStatus statusEntry(const Metadata& metadata)
{
    const std::optional<QString> raw = stringEntry(metadata, QStringLiteral("status"));
    if (!raw)
        return WorkingMemoryLifecycleStatus::active;
    // Lower-cased first, so letter case in the stored status does not matter. A word that is not a
    // status counts as active, just as a missing one does.
    return WorkingMemoryEnums::lifecycleStatusFromRaw(raw->toLower())
        .value_or(WorkingMemoryLifecycleStatus::active);
}

QList<WmTaskSubtask> subtaskList(const Metadata& metadata)
{
    QList<WmTaskSubtask> subtasks;
    const auto it = metadata.constFind(QStringLiteral("subtasks"));
    if (it == metadata.constEnd() || it->kind != WorkingMemoryMetadataValue::Kind::array)
        return subtasks;
    for (const WorkingMemoryMetadataValue& element : it->arrayPayload) {
        // An element that does not read is skipped along with everything nested under it; the
        // others keep their order.
        if (std::optional<WmTaskSubtask> subtask = WmTaskSubtask::fromMetadataValue(element))
            subtasks.append(std::move(*subtask));
    }
    return subtasks;
}

// Takes the map by value, so the removals work on a copy and the caller's metadata stays as it
// was.
Metadata without(Metadata entries, std::initializer_list<const char*> known)
{
    for (const char* key : known)
        entries.remove(QLatin1String(key));
    return entries;
}

} // namespace

std::optional<WmTaskBudget> WmTaskBudget::fromMetadataValue(
    const std::optional<WorkingMemoryMetadataValue>& value)
{
    if (!value || value->kind != WorkingMemoryMetadataValue::Kind::object
        || value->objectPayload.isEmpty())
        return std::nullopt;
    const Metadata& entries = value->objectPayload;
    WmTaskBudget budget;
    // Each limit is read on its own, so one that gives no number leaves the others usable.
    if (const auto it = entries.constFind(QStringLiteral("max_rounds")); it != entries.constEnd())
        budget.maxRounds = it->intValue();
    if (const auto it = entries.constFind(QStringLiteral("max_time_seconds"));
        it != entries.constEnd())
        budget.maxTimeSeconds = it->intValue();
    if (const auto it = entries.constFind(QStringLiteral("max_cost_usd"));
        it != entries.constEnd()) {
        using Kind = WorkingMemoryMetadataValue::Kind;
        // The cost may be stored as an integer, a double or decimal text; any other kind leaves
        // the limit unset.
        if (it->kind == Kind::int_)
            budget.maxCostUSD = double(it->intPayload);
        else if (it->kind == Kind::double_)
            budget.maxCostUSD = it->doublePayload;
        else if (it->kind == Kind::string)
            budget.maxCostUSD = RightPanelJsonReading::decimalFloat(it->stringPayload);
    }
    // An object whose limits all failed to read counts as no budget, and `fromMetadata` then keeps
    // the raw entry in `otherEntries`.
    if (budget.isEmpty())
        return std::nullopt;
    return budget;
}

std::optional<WmTaskSubtask> WmTaskSubtask::fromMetadataValue(
    const WorkingMemoryMetadataValue& value)
{
    if (value.kind != WorkingMemoryMetadataValue::Kind::object || value.objectPayload.isEmpty())
        return std::nullopt;
    const Metadata& entries = value.objectPayload;
    std::optional<QString> id = stringEntry(entries, QStringLiteral("id"));
    std::optional<QString> title = stringEntry(entries, QStringLiteral("title"));
    // Only the title is checked for being empty; an empty id is accepted.
    if (!id || !title || title->isEmpty())
        return std::nullopt;
    WmTaskSubtask subtask;
    subtask.id = std::move(*id);
    subtask.title = std::move(*title);
    subtask.status = statusEntry(entries);
    QList<WmTaskSubtask> nested = subtaskList(entries);
    // An empty result leaves the optional unset, so a missing list and an empty one give equal
    // subtasks.
    if (!nested.isEmpty())
        subtask.subtasks = std::move(nested);
    subtask.description = stringEntry(entries, QStringLiteral("description"));
    subtask.acceptance = boolEntry(entries, QStringLiteral("acceptance"));
    subtask.ordered = boolEntry(entries, QStringLiteral("ordered"));
    subtask.activeSubtaskId = stringEntry(entries, QStringLiteral("active_subtask_id"));
    subtask.otherEntries = without(entries, { "id", "title", "status", "subtasks" });
    // These keys leave `otherEntries` only if their value was read. An "acceptance" that gave no
    // bool, for example, stays there in its raw form, while the four keys above go in every case.
    for (const auto& [key, present] :
        { std::pair { "description", subtask.description.has_value() },
            std::pair { "acceptance", subtask.acceptance.has_value() },
            std::pair { "ordered", subtask.ordered.has_value() },
            std::pair { "active_subtask_id", subtask.activeSubtaskId.has_value() } }) {
        if (present)
            subtask.otherEntries.remove(QLatin1String(key));
    }
    return subtask;
}

WmTaskMetadata WmTaskMetadata::fromMetadata(const Metadata& metadata, const QString& fallbackTitle)
{
    WmTaskMetadata task;
    // The fallback stands in only when no title string was read; an empty title that was read is
    // kept, unlike in a subtask.
    task.title = stringEntry(metadata, QStringLiteral("title")).value_or(fallbackTitle);
    task.subtasks = subtaskList(metadata);
    task.description = stringEntry(metadata, QStringLiteral("description"));
    task.status = statusEntry(metadata);
    task.activeSubtaskId = stringEntry(metadata, QStringLiteral("active_subtask_id"));
    task.ordered = boolEntry(metadata, QStringLiteral("ordered")).value_or(false);
    const auto budget = metadata.constFind(QStringLiteral("budget"));
    // The two branches need a common type, hence the explicit optional around the copied value.
    task.budget = WmTaskBudget::fromMetadataValue(budget == metadata.constEnd()
            ? std::nullopt
            : std::optional<WorkingMemoryMetadataValue>(*budget));
    const std::optional<QString> policy = stringEntry(metadata, QStringLiteral("continue_policy"));
    // A missing policy and an unknown word both end as stopOnCompletion.
    task.continuePolicy = policy ? WorkingMemoryEnums::continuePolicyFromRaw(policy->toLower())
                                       .value_or(WorkingMemoryContinuePolicy::stopOnCompletion)
                                 : WorkingMemoryContinuePolicy::stopOnCompletion;
    // An optional entry that did not read stays as it was, since the plan writes nothing for it.
    task.otherEntries = without(
        metadata, { "type", "title", "subtasks", "status", "ordered", "continue_policy" });
    if (task.description)
        task.otherEntries.remove(QStringLiteral("description"));
    if (task.activeSubtaskId)
        task.otherEntries.remove(QStringLiteral("active_subtask_id"));
    if (task.budget)
        task.otherEntries.remove(QStringLiteral("budget"));
    return task;
}

bool WmTaskSubtask::operator==(const WmTaskSubtask& other) const = default;
