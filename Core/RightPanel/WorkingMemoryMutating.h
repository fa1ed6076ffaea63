#pragma once

#include "Core/RightPanel/WmTaskMetadata.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The working-memory writes of the right panel. Each fails with the error of its request.
class WorkingMemoryMutating
{
public:
    virtual ~WorkingMemoryMutating() = default;

    virtual QCoro::Task<void> pinNote(QString content) = 0;
    virtual QCoro::Task<void> pinNoteWithTags(QString content, QStringList tagIds) = 0;
    virtual QCoro::Task<void> createTask(WmTaskMetadata metadata, std::optional<QString> content)
        = 0;
    virtual QCoro::Task<void> unpinItem(QString itemId) = 0;
    virtual QCoro::Task<void> deleteItem(QString itemId) = 0;
    virtual QCoro::Task<void> updateContent(QString itemId, QString content) = 0;
    // No session makes the item global.
    virtual QCoro::Task<void> setScope(QString itemId, std::optional<QString> sessionId) = 0;
    // Sends the whole plan, not only what changed.
    virtual QCoro::Task<void> updateTaskMetadata(QString itemId, WmTaskMetadata metadata) = 0;
    // Sends `metadata` exactly as it was read, with only its "status" replaced: what the client's
    // reading of a plan did not understand (a status it does not know, a subtask without a title)
    // goes back untouched.
    virtual QCoro::Task<void> updateTaskStatus(QString itemId,
        QMap<QString, WorkingMemoryMetadataValue> metadata, WorkingMemoryLifecycleStatus status)
        = 0;
    // `path` names the subtask, outermost first.
    virtual QCoro::Task<void> updateSubtaskStatus(
        QString itemId, QStringList path, WorkingMemoryLifecycleStatus status)
        = 0;
};
