#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class TranscriptStore;
struct ChatMessageDisplay;
namespace Vorix {
struct ChatStreamEvent;
}

// How the events of a reply stream grow the streaming assistant message in its transcript: text,
// thinking and tool-use deltas into its body, live reasoning and ordered segments, progress and
// tool labels under it, and the end of the reply. Every operation finds the message by id in the
// store it is given (looking at the last message first, where a streaming reply always is) and
// leaves a store without that message alone. What an event does costs what it brings, whatever
// the length of the reply so far.
namespace StreamingReply {

void applyStreamEvent(TranscriptStore& store, const QString& type,
    const QMap<QString, QString>& payload, const QString& messageID);
// Events that arrived together, in order, as one change of the message: it ends as applying them
// one by one leaves it, and the store tells its readers once (not at all when none of them would
// have).
void applyStreamEvents(
    TranscriptStore& store, const QList<Vorix::ChatStreamEvent>& events, const QString& messageID);
void replaceStreamingBody(TranscriptStore& store, const QString& text, const QString& messageID);
void finishStreamingMessage(TranscriptStore& store, const QString& messageID);
// Removes the streaming copy when the stored copy of the same reply is already there.
void removeDuplicateStreamingMessage(TranscriptStore& store, const QString& messageID);

// "segment_index" as a signed decimal; none when missing or not a number. An index below 0 or
// more than 256 past the segments a message has is treated as none by the deltas.
std::optional<qint64> segmentIndex(const QMap<QString, QString>& payload);

} // namespace StreamingReply
