#pragma once

#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The limits a task may use up.
struct WmTaskBudget
{
    std::optional<qint64> maxRounds;
    std::optional<double> maxCostUSD;
    std::optional<qint64> maxTimeSeconds;

    bool isEmpty() const { return !maxRounds && !maxCostUSD && !maxTimeSeconds; }
    // None for an absent value, one that is not an object, or one without any usable limit.
    static std::optional<WmTaskBudget> fromMetadataValue(
        const std::optional<WorkingMemoryMetadataValue>& value);

    bool operator==(const WmTaskBudget&) const = default;
};

// One step of a task's plan; steps may nest. Identified by `id`.
struct WmTaskSubtask
{
    QString id;
    QString title;
    std::optional<QString> description;
    WorkingMemoryLifecycleStatus status = WorkingMemoryLifecycleStatus::active;
    // When present, never empty.
    std::optional<QList<WmTaskSubtask>> subtasks;
    std::optional<bool> acceptance;
    std::optional<bool> ordered;
    std::optional<QString> activeSubtaskId;
    // Entries this plan does not model, kept so that writing the subtask back loses nothing.
    QMap<QString, WorkingMemoryMetadataValue> otherEntries;

    // None unless the value is a non-empty object with an "id" and a non-empty "title".
    static std::optional<WmTaskSubtask> fromMetadataValue(const WorkingMemoryMetadataValue& value);

    // Out of line: the type holds a list of itself.
    bool operator==(const WmTaskSubtask& other) const;
};

// A task item's plan, read from its metadata values (never from JSON directly).
struct WmTaskMetadata
{
    QString title;
    std::optional<QString> description;
    WorkingMemoryLifecycleStatus status = WorkingMemoryLifecycleStatus::active;
    QList<WmTaskSubtask> subtasks;
    std::optional<QString> activeSubtaskId;
    bool ordered = false;
    std::optional<WmTaskBudget> budget;
    WorkingMemoryContinuePolicy continuePolicy = WorkingMemoryContinuePolicy::stopOnCompletion;
    // Entries this plan does not model, kept so that writing the plan back loses nothing.
    QMap<QString, WorkingMemoryMetadataValue> otherEntries;

    // Always a plan: malformed entries take their defaults, malformed subtasks are dropped.
    static WmTaskMetadata fromMetadata(
        const QMap<QString, WorkingMemoryMetadataValue>& metadata, const QString& fallbackTitle);

    bool operator==(const WmTaskMetadata&) const = default;
};
