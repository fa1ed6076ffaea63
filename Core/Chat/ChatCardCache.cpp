/*
 * Serves parsed cards from one entry per message id. Each getter first goes through entryFor,
 * which creates the entry or empties an outdated one, and then parses only if its own slot is
 * still unset. Entries stay until retainOnly or clear removes them.
 */
#include "ChatCardCache.h"

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ContinuationCardParser.h"
#include "Core/Chat/TaskReportParser.h"

#include <QSet>

ChatCardCache::Entry& ChatCardCache::entryFor(const ChatMessageDisplay& message)
{
    Entry& entry = m_entries[message.id];
    // Comparing maps that still share their data is immediate; an edited message compares
    // unequal and is parsed again.
    if (entry.metadata != message.metadata || entry.body != message.body) {
        // Drops all slots together, so none can outlive the text it was parsed from.
        entry = Entry {};
        entry.metadata = message.metadata;
        entry.body = message.body;
    }
    return entry;
}

const TaskReportData& ChatCardCache::taskReport(const ChatMessageDisplay& message)
{
    Entry& entry = entryFor(message);
    if (!entry.taskReport)
        entry.taskReport = TaskReportParser::parse(message);
    return *entry.taskReport;
}

const ContinuationCardData& ChatCardCache::continuation(
    const ChatMessageDisplay& message, bool viewerIsStaff)
{
    Entry& entry = entryFor(message);
    // Staff and other viewers have separate slots, so switching between them does not parse again.
    std::optional<ContinuationCardData>& slot = entry.continuation[viewerIsStaff ? 1 : 0];
    if (!slot)
        slot = ContinuationCardParser::parse(message, viewerIsStaff);
    return *slot;
}

const std::optional<WorkingMemoryItemDisplay>& ChatCardCache::workingMemoryItem(
    const ChatMessageDisplay& message)
{
    Entry& entry = entryFor(message);
    // The outer optional means "parsed", the inner one "has an item", so a message without one is
    // remembered too.
    if (!entry.workingMemoryItem)
        entry.workingMemoryItem = ContinuationCardParser::workingMemoryItem(message);
    return *entry.workingMemoryItem;
}

void ChatCardCache::retainOnly(const QList<ChatMessageDisplay>& keep)
{
    QSet<QString> ids;
    ids.reserve(keep.size());
    for (const ChatMessageDisplay& message : keep)
        ids.insert(message.id);
    // erase() returns the next position, so only the kept branch advances.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}
