#pragma once

#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QString>
#include <optional>

// The tone a status badge is drawn in; the view maps it onto its badge colours.
enum class WorkingMemoryStatusTone { neutral, info, success, warning, danger };

// What a working memory card and its edit sheet derive from an item: badge text and tone, the
// status a click toggles to, which rows exist, and what Save means.
namespace WorkingMemoryCardModel {

// The badge label: a localisation key for the known statuses, else the status text itself.
struct StatusBadge
{
    std::optional<QString> key; // look up when present
    QString literal; // shown unchanged when no key
    WorkingMemoryStatusTone tone = WorkingMemoryStatusTone::neutral;
};
StatusBadge statusBadge(const QString& statusText);

// "paused" for a running task, "active" for a paused one; none otherwise.
std::optional<QString> continuationToggleStatus(const QString& statusText);

// Whether the badge is a button: a task, a status action and a toggle target.
bool statusIsToggleable(const WorkingMemoryItemDisplay& item, bool hasStatusAction);

bool isSessionScoped(const WorkingMemoryItemDisplay& item);

// Tasks whose progress knows a met or a total count show the progress column.
bool showsProgress(const WorkingMemoryItemDisplay& item);

// The task description when it says something the title does not.
std::optional<QString> descriptionToShow(const WorkingMemoryItemDisplay& item);

// The edit sheet's Save: the trimmed draft when it is non-empty and differs from the stored
// content; none means Save acts as Cancel.
std::optional<QString> savedContent(const WorkingMemoryItemDisplay& item, const QString& draft);

// The scope button: global for a session item (none), else attach to the open session.
std::optional<QString> toggledScopeSession(
    const WorkingMemoryItemDisplay& item, const std::optional<QString>& activeSessionId);

} // namespace WorkingMemoryCardModel
