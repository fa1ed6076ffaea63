#pragma once

#include "Core/RightPanel/WorkingMemoryMetadataValue.h"

#include "API/RawJsonReading.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace VorixAPI::Components::Schemas {
struct WmItemResponse;
}
struct WmTaskMetadata;

enum class WorkingMemoryKind { task, note };
enum class WorkingMemorySection { tasks = 0, notes = 1 };
enum class WorkingMemoryLifecycleStatus {
    active,
    inProgress,
    paused,
    failed,
    completed,
    cancelled,
    expired
};
enum class WorkingMemoryContinuePolicy { continueAuto, pause, stopOnCompletion };

// Raw values and the readings of raw texts. `fromRaw` is exact; the lenient readings say how
// they bend.
namespace WorkingMemoryEnums {
QString toRaw(WorkingMemoryKind kind);
QString toRaw(WorkingMemoryLifecycleStatus status);
QString toRaw(WorkingMemoryContinuePolicy policy);
std::optional<WorkingMemoryKind> kindFromRaw(const QString& raw);
std::optional<WorkingMemoryLifecycleStatus> lifecycleStatusFromRaw(const QString& raw);
std::optional<WorkingMemoryContinuePolicy> continuePolicyFromRaw(const QString& raw);
// Trimmed and lower-cased: "task", "goal" and "plan" are tasks, everything else a note.
WorkingMemoryKind resolveKind(const std::optional<QString>& raw);
// Lower-cased, untrimmed; absent or unknown is `active`.
WorkingMemoryLifecycleStatus resolveLifecycleStatus(const std::optional<QString>& raw);
// Lower-cased, untrimmed; absent or unknown is `stopOnCompletion`.
WorkingMemoryContinuePolicy resolveContinuePolicy(const std::optional<QString>& raw);
// Completed, cancelled and expired tasks are over.
bool isTerminal(WorkingMemoryLifecycleStatus status);
} // namespace WorkingMemoryEnums

// Where an item applies: one chat session, or everywhere.
struct WorkingMemoryScope
{
    std::optional<QString> sessionId; // none: global

    bool isGlobal() const { return !sessionId.has_value(); }
    bool operator==(const WorkingMemoryScope&) const = default;
};

// How many of an item's subtasks are completed.
struct WorkingMemoryProgress
{
    std::optional<qint64> criteriaMet;
    std::optional<qint64> criteriaTotal;

    bool isEmpty() const { return !criteriaMet && !criteriaTotal; }
    // 0 to 1; 0 when a count is missing or there is nothing to meet.
    double fraction() const;
    bool operator==(const WorkingMemoryProgress&) const = default;
};

// One working-memory item of the agent (a note or a task, bound to a session or global) as the
// right panel and the chat transcript's working-memory card show it; identified by `id`.
struct WorkingMemoryItemDisplay
{
    QString id;
    QString content;
    bool isActive = true;
    QDateTime pinnedAt;
    std::optional<QString> source;
    // The raw kind and lifecycle status, as received.
    std::optional<QString> kind;
    std::optional<QString> sessionId;
    std::optional<QString> lifecycleStatus;
    QMap<QString, WorkingMemoryMetadataValue> metadata;
    qint64 position = 0;

    // Nothing when "id" or "content" is not a string (empty texts are accepted); a missing
    // "pinned_at" is the clock's now.
    static std::optional<WorkingMemoryItemDisplay> fromJSONObject(
        const QJsonObject& object, const RawJsonReading::Clock& clock = {});
    // The generated list's record carries no kind, session, lifecycle or metadata.
    static WorkingMemoryItemDisplay fromItemResponse(
        const VorixAPI::Components::Schemas::WmItemResponse& response);

    // The metadata "title", else the first non-blank line of the content without its heading
    // marker, line tag and trailing bracketed tag.
    QString displayTitle() const;
    // The lower-cased lifecycle (or metadata "status"), else "active" or "inactive".
    QString statusText() const;
    WorkingMemoryProgress subtaskProgress() const;
    WorkingMemoryKind resolvedKind() const;
    WorkingMemoryScope scope() const;
    // The task plan; none for a note.
    std::optional<WmTaskMetadata> taskMetadata() const;

    bool operator==(const WorkingMemoryItemDisplay&) const = default;
};
