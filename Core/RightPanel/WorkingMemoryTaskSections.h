#pragma once

#include "Core/RightPanel/WorkingMemoryCardModel.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QList>
#include <QString>

#include <optional>

// The expanded card's sections read from a working-memory item's metadata: criteria, tasks and
// phases (from the raw metadata lists, for notes and tasks alike), the budget badges and the
// content or raw text. Malformed elements still make a row from the fallbacks.
namespace WorkingMemoryTaskSections {

struct CheckRow
{
    QString text;
    bool checked = false;
    bool operator==(const CheckRow&) const = default;
};

struct TaskRow
{
    QString title;
    QString status; // "todo" when absent
    bool done = false;
    WorkingMemoryStatusTone tone = WorkingMemoryStatusTone::neutral;
    bool operator==(const TaskRow&) const = default;
};

struct PhaseRow
{
    qint64 number = 1; // one-based position
    std::optional<QString> title; // none: the localised "Phase {index}" with `number`
    QString status; // "pending" when absent
    std::optional<QString> description; // present and not empty
    bool active = false;
    WorkingMemoryStatusTone tone = WorkingMemoryStatusTone::neutral;
    bool operator==(const PhaseRow&) const = default;
};

// Each figure is present only when its limit is set: rounds, credits (dollars × 1000, "%.0f"),
// whole minutes.
struct BudgetFigures
{
    std::optional<QString> rounds;
    std::optional<QString> credits;
    std::optional<QString> minutes;
    bool operator==(const BudgetFigures&) const = default;
};

enum class ContentHeader { content, raw };

WorkingMemoryStatusTone taskStatusTone(const QString& status);
WorkingMemoryStatusTone phaseStatusTone(const QString& status);

QList<CheckRow> criteria(const WorkingMemoryItemDisplay& item);
QList<TaskRow> tasks(const WorkingMemoryItemDisplay& item);
QList<PhaseRow> phases(const WorkingMemoryItemDisplay& item);
// None unless the item is a task whose budget sets at least one limit.
std::optional<BudgetFigures> budget(const WorkingMemoryItemDisplay& item);
// A task with subtasks or a non-empty criteria, tasks or phases list; the budget does not count.
bool hasStructuredSections(const WorkingMemoryItemDisplay& item);
// None when the content says nothing beyond the title, or a structured task already shows it.
std::optional<ContentHeader> contentSection(const WorkingMemoryItemDisplay& item);
// The progress text's counts: both set and a total of at least 1.
std::optional<std::pair<qint64, qint64>> progressCounts(const WorkingMemoryProgress& progress);

// How far a subtask tree of `depth` is indented inside its parent's entry.
constexpr int subtaskIndent(int depth) { return depth * 14; }

} // namespace WorkingMemoryTaskSections
