#pragma once

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ChatTranscriptItem.h"
#include "Core/Chat/ToolGroupSummary.h"

#include <QList>
#include <QString>
#include <QSet>

#include <optional>

// Turns the messages of one session into the rows the chat pane shows: turn headers, user and
// system messages, assistant text, thinking and live-activity rows, card rows, tool groups and
// hidden-message indicators. Pure: the same list always gives the same rows.
//
// It runs on every streamed delta, so one build is a single pass after a sort of message
// pointers (skipped when the list is already in order); messages are never copied except into
// the rows that carry them.
namespace ChatTranscriptBuilder {

// Where a build stood just before one message: enough to build that message's rows (and what
// follows them) again without going over the messages before it.
struct ResumePoint
{
    // False when the messages are not in the builder's order from here on (then only a full
    // build will do).
    bool valid = false;
    qsizetype messageCount = 0;
    // The message the point stands before.
    qsizetype messageIndex = 0;
    // Rows before that message's rows.
    qsizetype rowCount = 0;
    qint64 hiddenCount = 0;
    QString currentTurn;
    bool headerPending = true;
    // Positions (in the message list) of the tool messages waiting to be grouped.
    QList<qsizetype> pendingTools;
    QSet<QString> shownTurns;
};

QList<ChatTranscriptItem> build(const QList<ChatMessageDisplay>& messages);
// The same, also noting where the build stood before the last message and, when asked, before
// the last user or system message (no row before that one depends on a later message).
QList<ChatTranscriptItem> build(const QList<ChatMessageDisplay>& messages, ResumePoint& beforeLast,
    ResumePoint* beforeTurn = nullptr);
// The rows from the last message on, as a full build gives them, provided nothing but the last
// message changed since `beforeLast` was noted (and it is still the last one shown). The cost
// depends on that message alone, not on the length of the transcript.
QList<ChatTranscriptItem> lastMessageRows(
    const QList<ChatMessageDisplay>& messages, const ResumePoint& beforeLast);
// The rows from the message `beforeTurn` stands before on, as a full build gives them, provided
// the messages before it did not change since the point was noted. Notes both points again for
// the new list. None when the messages from there on are not in the builder's order (then only
// a full build will do). The cost depends on the messages from that point on alone.
std::optional<QList<ChatTranscriptItem>> rowsFromTurn(
    const QList<ChatMessageDisplay>& messages, ResumePoint& beforeTurn, ResumePoint& beforeLast);
QList<ChatTranscriptEntry> entries(const QList<ChatMessageDisplay>& messages);

// The group of a run of tool messages; none for an empty list.
std::optional<ToolGroupSummary> makeToolGroup(const QList<ChatMessageDisplay>& toolMessages);

// The model name a turn header at `position` of the sorted list shows: that message's, else the
// first one met later in the same turn before a user or system message.
std::optional<QString> turnModelName(qsizetype position, const std::optional<QString>& turnID,
    const QList<ChatMessageDisplay>& sortedMessages);

// The builder's order: finished messages before streaming ones, then by creation time, input
// order kept for equal keys.
QList<ChatMessageDisplay> sorted(const QList<ChatMessageDisplay>& messages);

} // namespace ChatTranscriptBuilder
