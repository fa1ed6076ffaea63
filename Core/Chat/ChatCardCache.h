#pragma once

#include "Core/Chat/ContinuationCardData.h"
#include "Core/Chat/TaskReportData.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

struct ChatMessageDisplay;

// Parsed card payloads by message, for the card rows of the chat pane. Transcript rows are
// rebuilt on every streamed delta while card messages rarely change, so a payload is parsed
// once per version of its message (its metadata and body) and then served from here. A returned
// reference is valid until the next call on the cache.
class ChatCardCache
{
public:
    const TaskReportData& taskReport(const ChatMessageDisplay& message);
    const ContinuationCardData& continuation(const ChatMessageDisplay& message, bool viewerIsStaff);
    const std::optional<WorkingMemoryItemDisplay>& workingMemoryItem(
        const ChatMessageDisplay& message);

    // Forgets every message whose id is not in `keep`, e.g. after the session changed.
    void retainOnly(const QList<ChatMessageDisplay>& keep);
    void clear() { m_entries.clear(); }
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry
    {
        QMap<QString, QString> metadata;
        QString body;
        std::optional<TaskReportData> taskReport;
        std::optional<ContinuationCardData> continuation[2];
        std::optional<std::optional<WorkingMemoryItemDisplay>> workingMemoryItem;
    };

    // The entry of the message, emptied when the message changed since it was filled.
    Entry& entryFor(const ChatMessageDisplay& message);

    QHash<QString, Entry> m_entries;
};
