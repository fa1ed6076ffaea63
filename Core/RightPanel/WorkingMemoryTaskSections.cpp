/*
 * Turns an item's free-form metadata into rows for criteria, tasks and phases, into budget
 * figures, and into the choice of whether and how the raw content is shown. The row builders read
 * their list through listElements and fill in defaults for missing members, so malformed metadata
 * yields plain rows or none rather than an error. The budget and the subtask check go through the
 * item's task plan instead, which exists only for items that resolve to a task.
 */
#include "Core/RightPanel/WorkingMemoryTaskSections.h"

#include "Core/RightPanel/NumberText.h"
#include "Core/RightPanel/WmTaskMetadata.h"

namespace WorkingMemoryTaskSections {

namespace {

using Members = QMap<QString, WorkingMemoryMetadataValue>;

// The elements of a non-empty metadata list; every element reads as an object, a value that is
// not one as an object without members.
QList<Members> listElements(const WorkingMemoryItemDisplay& item, const QString& key)
{
    QList<Members> elements;
    const auto found = item.metadata.constFind(key);
    if (found == item.metadata.constEnd())
        return elements;
    // A value of another kind is treated like a missing key: no elements.
    const auto array = found->arrayValue();
    if (!array)
        return elements;
    // An element that is not an object keeps its place as an empty one, so row counts and phase
    // positions still match the stored list.
    for (const WorkingMemoryMetadataValue& element : *array)
        elements.append(element.objectValue().value_or(Members {}));
    return elements;
}

std::optional<QString> member(const Members& members, const QString& key)
{
    const auto found = members.constFind(key);
    if (found == members.constEnd())
        return std::nullopt;
    return found->stringValue();
}

QString firstOf(const Members& members, const QString& first, const QString& second)
{
    // The second key is used only when the first is missing or has no text form. An empty text
    // under the first key still wins.
    if (const auto text = member(members, first))
        return *text;
    return member(members, second).value_or(QString());
}

bool isNote(const WorkingMemoryItemDisplay& item)
{
    return item.resolvedKind() == WorkingMemoryKind::note;
}

} // namespace

WorkingMemoryStatusTone taskStatusTone(const QString& status)
{
    // The comparison is exact, and callers pass the status as stored, so "Done" is neutral. The
    // phase version differs: it knows "active" but leaves "blocked" and "cancelled" neutral.
    if (status == QLatin1String("done") || status == QLatin1String("completed"))
        return WorkingMemoryStatusTone::success;
    if (status == QLatin1String("in_progress"))
        return WorkingMemoryStatusTone::info;
    if (status == QLatin1String("blocked"))
        return WorkingMemoryStatusTone::warning;
    if (status == QLatin1String("cancelled"))
        return WorkingMemoryStatusTone::danger;
    return WorkingMemoryStatusTone::neutral;
}

WorkingMemoryStatusTone phaseStatusTone(const QString& status)
{
    if (status == QLatin1String("completed"))
        return WorkingMemoryStatusTone::success;
    if (status == QLatin1String("active") || status == QLatin1String("in_progress"))
        return WorkingMemoryStatusTone::info;
    return WorkingMemoryStatusTone::neutral;
}

QList<CheckRow> criteria(const WorkingMemoryItemDisplay& item)
{
    QList<CheckRow> rows;
    for (const Members& element : listElements(item, QStringLiteral("criteria"))) {
        const auto met = element.constFind(QStringLiteral("met"));
        // Goes through boolValue(), so 1 and "yes" tick the box as true does; a missing or
        // unreadable "met" leaves it unticked.
        const bool checked = met != element.constEnd() && met->boolValue().value_or(false);
        rows.append(
            { firstOf(element, QStringLiteral("text"), QStringLiteral("description")), checked });
    }
    return rows;
}

QList<TaskRow> tasks(const WorkingMemoryItemDisplay& item)
{
    QList<TaskRow> rows;
    for (const Members& element : listElements(item, QStringLiteral("tasks"))) {
        TaskRow row;
        row.status = member(element, QStringLiteral("status")).value_or(QStringLiteral("todo"));
        // The same two statuses give the success tone in taskStatusTone; change both together to
        // keep mark and colour in step.
        row.done = row.status == QLatin1String("done") || row.status == QLatin1String("completed");
        row.title = firstOf(element, QStringLiteral("title"), QStringLiteral("description"));
        row.tone = taskStatusTone(row.status);
        rows.append(row);
    }
    return rows;
}

QList<PhaseRow> phases(const WorkingMemoryItemDisplay& item)
{
    // Zero-based, while the row numbers start at 1: an index of 1 marks the row numbered 2. A
    // missing or unreadable index means 0 and so marks the first phase; one outside the list marks
    // none.
    qint64 activeIndex = 0;
    const auto index = item.metadata.constFind(QStringLiteral("active_phase_index"));
    if (index != item.metadata.constEnd())
        activeIndex = index->intValue().value_or(0);
    QList<PhaseRow> rows;
    qint64 position = 0;
    for (const Members& element : listElements(item, QStringLiteral("phases"))) {
        PhaseRow row;
        row.number = position + 1;
        row.title = member(element, QStringLiteral("title"));
        row.status = member(element, QStringLiteral("status")).value_or(QStringLiteral("pending"));
        const auto description = member(element, QStringLiteral("description"));
        if (description && !description->isEmpty())
            row.description = description;
        // Index and status each suffice, so several rows can be active at once. The tone follows
        // the status alone: a "pending" phase marked by the index stays neutral.
        row.active = position == activeIndex || row.status == QLatin1String("active")
            || row.status == QLatin1String("in_progress");
        row.tone = phaseStatusTone(row.status);
        rows.append(row);
        ++position;
    }
    return rows;
}

std::optional<BudgetFigures> budget(const WorkingMemoryItemDisplay& item)
{
    const auto metadata = item.taskMetadata();
    // Notes stop here, as they have no task plan. Past this point each figure is set only when its
    // limit is, so a missing limit stays distinct from zero.
    if (!metadata || !metadata->budget || metadata->budget->isEmpty())
        return std::nullopt;
    const WmTaskBudget& limits = *metadata->budget;
    BudgetFigures figures;
    if (limits.maxRounds)
        figures.rounds = QString::number(*limits.maxRounds);
    // The cost is scaled by 1000: a limit of 0.25 is passed on as 250.
    if (limits.maxCostUSD)
        figures.credits = NumberText::fixed(*limits.maxCostUSD * 1000, 0);
    // Seconds to minutes: 600 gives "10".
    if (limits.maxTimeSeconds)
        figures.minutes = QString::number(*limits.maxTimeSeconds / 60);
    return figures;
}

bool hasStructuredSections(const WorkingMemoryItemDisplay& item)
{
    const auto metadata = item.taskMetadata();
    if (metadata && !metadata->subtasks.isEmpty())
        return true;
    // These lists are read from the raw metadata, so any non-empty one counts, whatever its
    // elements are and whether the item is a task or a note.
    for (const char* key : { "criteria", "tasks", "phases" }) {
        if (!listElements(item, QString::fromLatin1(key)).isEmpty())
            return true;
    }
    return false;
}

std::optional<ContentHeader> contentSection(const WorkingMemoryItemDisplay& item)
{
    const QString content = item.content.trimmed();
    // Content that only repeats the title is not shown again: "Fix build" without a metadata title
    // is its own title and gives none, while "# Fix build" has the title "Fix build", differs from
    // it and is shown.
    if (content.isEmpty() || content == item.displayTitle().trimmed())
        return std::nullopt;
    // Must come before the structured check, so that a note shows its content even when its
    // metadata holds such lists. For a task, raw content appears only when there is nothing
    // structured to show.
    if (isNote(item))
        return ContentHeader::content;
    if (hasStructuredSections(item))
        return std::nullopt;
    return ContentHeader::raw;
}

std::optional<std::pair<qint64, qint64>> progressCounts(const WorkingMemoryProgress& progress)
{
    // The same condition under which fraction() gives 0, but here the caller gets none and can
    // leave the counter out. The counts are passed on unclamped.
    if (!progress.criteriaMet || !progress.criteriaTotal || *progress.criteriaTotal < 1)
        return std::nullopt;
    return std::pair { *progress.criteriaMet, *progress.criteriaTotal };
}

} // namespace WorkingMemoryTaskSections
