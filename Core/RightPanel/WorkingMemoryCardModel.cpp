/*
 * Works out what a working memory card and its edit sheet show and do, from an item or its status
 * text, without keeping state. The badge and the toggle target each compare the status text
 * themselves, in exact case, so a new status has to be considered in both. `statusIsToggleable`
 * relies on `continuationToggleStatus`, so a badge becomes a button only when there is a status to
 * move to.
 */
#include "Core/RightPanel/WorkingMemoryCardModel.h"

#include "Core/RightPanel/WmTaskMetadata.h"

namespace WorkingMemoryCardModel {

StatusBadge statusBadge(const QString& status)
{
    const auto keyed = [](const char* key, WorkingMemoryStatusTone tone) {
        return StatusBadge { QString::fromLatin1(key), QString(), tone };
    };
    if (status == QLatin1String("active") || status == QLatin1String("in_progress"))
        return keyed("workingMemory.status.continuouslyActive", WorkingMemoryStatusTone::success);
    if (status == QLatin1String("paused"))
        return keyed("workingMemory.status.continuationPaused", WorkingMemoryStatusTone::warning);
    if (status == QLatin1String("completed"))
        return keyed("workingMemory.status.completed", WorkingMemoryStatusTone::info);
    if (status == QLatin1String("failed"))
        return keyed("workingMemory.status.failed", WorkingMemoryStatusTone::danger);
    if (status == QLatin1String("cancelled"))
        return keyed("workingMemory.status.cancelled", WorkingMemoryStatusTone::danger);
    if (status == QLatin1String("expired"))
        return keyed("workingMemory.status.expired", WorkingMemoryStatusTone::danger);
    // Any other text, including an empty one or "Active" with a capital, is shown as it stands in
    // the neutral tone.
    return StatusBadge { std::nullopt, status, WorkingMemoryStatusTone::neutral };
}

std::optional<QString> continuationToggleStatus(const QString& status)
{
    // Both running statuses pause, but resuming gives "active": in_progress, toggled twice, goes
    // to paused and then active.
    if (status == QLatin1String("active") || status == QLatin1String("in_progress"))
        return QStringLiteral("paused");
    if (status == QLatin1String("paused"))
        return QStringLiteral("active");
    return std::nullopt;
}

bool statusIsToggleable(const WorkingMemoryItemDisplay& item, bool hasStatusAction)
{
    return hasStatusAction && item.resolvedKind() == WorkingMemoryKind::task
        && continuationToggleStatus(item.statusText()).has_value();
}

bool isSessionScoped(const WorkingMemoryItemDisplay& item)
{
    return item.sessionId && !item.sessionId->isEmpty();
}

bool showsProgress(const WorkingMemoryItemDisplay& item)
{
    return item.resolvedKind() == WorkingMemoryKind::task && !item.subtaskProgress().isEmpty();
}

std::optional<QString> descriptionToShow(const WorkingMemoryItemDisplay& item)
{
    const auto metadata = item.taskMetadata();
    if (!metadata || !metadata->description || metadata->description->isEmpty())
        return std::nullopt;
    // Outer white space is ignored only for the comparison: "Buy milk " under the title "Buy milk"
    // is hidden, while a description that differs is returned untrimmed.
    if (metadata->description->trimmed() == item.displayTitle().trimmed())
        return std::nullopt;
    return *metadata->description;
}

std::optional<QString> savedContent(const WorkingMemoryItemDisplay& item, const QString& draft)
{
    const QString trimmed = draft.trimmed();
    // The draft is trimmed but the stored content is not, so opening and saving content " a "
    // unchanged still returns "a" as a change.
    if (trimmed.isEmpty() || trimmed == item.content)
        return std::nullopt;
    return trimmed;
}

std::optional<QString> toggledScopeSession(
    const WorkingMemoryItemDisplay& item, const std::optional<QString>& activeSessionId)
{
    if (isSessionScoped(item))
        return std::nullopt;
    // None when no session is open, in which case a global item stays global.
    return activeSessionId;
}

} // namespace WorkingMemoryCardModel
