#include "StreamingReply.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ChatStreamTexts.h"
#include "Core/Chat/TranscriptStore.h"
#include "API/ChatStreamEvent.h"

namespace StreamingReply {

namespace {

// How far past the present segments an index may reach; a larger one would have a single event
// allocate without bound.
constexpr qint64 kMaximumSegmentGap = 256;

qsizetype find(const TranscriptStore& store, const QString& id)
{
    const QList<ChatMessageDisplay>& messages = store.messages();
    if (!messages.isEmpty() && messages.last().id == id)
        return messages.size() - 1;
    return store.indexOfMessage(id);
}

// What a compare-and-write may change: whether the message streams, its phase and its two labels.
// Those alone tell whether it changed the message, at a cost that does not grow with the reply.
struct StreamingState
{
    bool isStreaming = false;
    StreamingPhase phase = StreamingPhase::idle;
    std::optional<QString> toolLabel;
    std::optional<QString> progressLabel;
    bool operator==(const StreamingState&) const = default;
};

StreamingState streamingState(const ChatMessageDisplay& m)
{
    return { m.isStreaming, m.streamingPhase, m.streamingToolLabel, m.streamingProgressLabel };
}

// A compare-and-write on the message: whether it changed it.
template <typename Change> bool writeIfChanged(ChatMessageDisplay& message, const Change& change)
{
    const StreamingState before = streamingState(message);
    change(message);
    return !(streamingState(message) == before);
}

// The index a delta may use on this message, or none.
std::optional<qsizetype> usableIndex(const ChatMessageDisplay& message, std::optional<qint64> k)
{
    if (!k || *k < 0)
        return std::nullopt;
    const qint64 count = message.segments ? message.segments->size() : 0;
    if (*k > count + kMaximumSegmentGap)
        return std::nullopt;
    return qsizetype(*k);
}

void pad(QList<AssistantSegment>& segments, qsizetype k)
{
    while (segments.size() <= k)
        segments.append(TextSegment {});
}

void appendTextDelta(ChatMessageDisplay& message, std::optional<qint64> index, const QString& d)
{
    message.body += d;
    const auto k = usableIndex(message, index);
    if (!k)
        return;
    QList<AssistantSegment> segments = message.segments.value_or(QList<AssistantSegment> {});
    message.segments.reset();
    if (*k < segments.size() && segments[*k].asText()) {
        std::get<TextSegment>(segments[*k].value).text += d;
    } else {
        pad(segments, *k);
        segments[*k] = TextSegment { d };
    }
    message.segments = std::move(segments);
}

void appendThinkingDelta(ChatMessageDisplay& message, std::optional<qint64> index, const QString& d)
{
    const auto k = usableIndex(message, index);
    if (!k)
        return;
    QList<AssistantSegment> segments = message.segments.value_or(QList<AssistantSegment> {});
    message.segments.reset();
    if (*k < segments.size() && segments[*k].asThinking()) {
        std::get<ThinkingSegment>(segments[*k].value).text += d;
    } else {
        pad(segments, *k);
        segments[*k] = ThinkingSegment { d, std::nullopt, QStringLiteral("generic") };
    }
    message.segments = std::move(segments);
}

void applyToolUseDelta(
    ChatMessageDisplay& message, qsizetype k, const QMap<QString, QString>& payload)
{
    const auto argument = payload.constFind(QStringLiteral("arguments_delta"));
    QList<AssistantSegment> segments = message.segments.value_or(QList<AssistantSegment> {});
    message.segments.reset();
    if (k < segments.size() && segments[k].asToolUse()) {
        if (argument != payload.cend()) {
            auto& tool = std::get<ToolUseSegment>(segments[k].value);
            if (tool.argumentsRaw)
                *tool.argumentsRaw += *argument;
            else
                tool.argumentsRaw = *argument;
        }
    } else {
        pad(segments, k);
        ToolUseSegment tool;
        tool.toolUseId = payload.value(QStringLiteral("tool_use_id"));
        tool.name = payload.value(QStringLiteral("name"));
        if (argument != payload.cend())
            tool.argumentsRaw = *argument;
        segments[k] = tool;
    }
    message.segments = std::move(segments);
}

} // namespace

std::optional<qint64> segmentIndex(const QMap<QString, QString>& payload)
{
    const auto found = payload.constFind(QStringLiteral("segment_index"));
    if (found == payload.cend())
        return std::nullopt;
    QStringView text = *found;
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.startsWith(u'+') ? digits.toLongLong(&ok) : text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

namespace {

// What one event does to the message, as its own in-place edits and compare-and-writes would;
// whether the store would have told its readers (an in-place edit always does, a compare-and-write
// only when it changed the message). Costs what the event brings, whatever the message's length.
bool applyTo(
    ChatMessageDisplay& message, const QString& type, const QMap<QString, QString>& payload)
{
    const auto textDelta = [&]() -> std::optional<QString> {
        const auto found = payload.constFind(QStringLiteral("text_delta"));
        if (found == payload.cend() || found->isEmpty())
            return std::nullopt;
        return *found;
    };
    if (type == QLatin1String("segment.text.delta")) {
        const auto d = textDelta();
        if (!d)
            return false;
        appendTextDelta(message, segmentIndex(payload), *d);
        writeIfChanged(message, [](ChatMessageDisplay& m) {
            m.streamingPhase = StreamingPhase::streaming;
            m.streamingToolLabel.reset();
            m.streamingProgressLabel.reset();
        });
        return true;
    }
    if (type == QLatin1String("segment.thinking.delta")) {
        const auto d = textDelta();
        if (!d)
            return false;
        appendThinkingDelta(message, segmentIndex(payload), *d);
        message.liveReasoning += *d;
        writeIfChanged(
            message, [](ChatMessageDisplay& m) { m.streamingPhase = StreamingPhase::thinking; });
        return true;
    }
    if (type == QLatin1String("agent.progress")) {
        const auto label = ChatStreamTexts::progressLabel(payload);
        if (!label)
            return false;
        return writeIfChanged(message, [&](ChatMessageDisplay& m) {
            m.streamingProgressLabel = label;
            if (m.streamingPhase == StreamingPhase::idle)
                m.streamingPhase = StreamingPhase::thinking;
        });
    }
    if (type == QLatin1String("segment.tool_use.delta")) {
        const auto k = usableIndex(message, segmentIndex(payload));
        if (!k)
            return false;
        applyToolUseDelta(message, *k, payload);
        return true;
    }
    if (type == QLatin1String("segment.complete"))
        return false;
    if (type == QLatin1String("tool_status")) {
        if (const auto label = ChatStreamTexts::toolStatusLabel(payload)) {
            return writeIfChanged(message, [&](ChatMessageDisplay& m) {
                m.streamingToolLabel = label;
                m.streamingProgressLabel.reset();
            });
        }
        if (payload.value(QStringLiteral("status")) == QLatin1String("completed")) {
            return writeIfChanged(message, [](ChatMessageDisplay& m) {
                m.streamingToolLabel.reset();
                m.streamingProgressLabel.reset();
            });
        }
        return false;
    }
    if (type == QLatin1String("tool_result"))
        return writeIfChanged(
            message, [](ChatMessageDisplay& m) { m.streamingProgressLabel.reset(); });
    if (type == QLatin1String("done") || type == QLatin1String("error")) {
        return writeIfChanged(message, [](ChatMessageDisplay& m) {
            m.streamingToolLabel.reset();
            m.streamingProgressLabel.reset();
        });
    }
    if (type == QLatin1String("token") || type == QLatin1String("thinking"))
        return false;
    const Vorix::ChatStreamEvent event { type, payload };
    const auto d = event.deltaText();
    if (!d || d->isEmpty())
        return false;
    message.body += *d;
    writeIfChanged(message, [](ChatMessageDisplay& m) {
        m.streamingPhase = StreamingPhase::streaming;
        m.streamingProgressLabel.reset();
    });
    return true;
}

// A compare-and-write of the message with that id, when the store has it.
template <typename Change>
void writeIfChanged(TranscriptStore& store, const QString& messageID, const Change& change)
{
    store.changeMessage(find(store, messageID),
        [&](ChatMessageDisplay& message) { return writeIfChanged(message, change); });
}

} // namespace

void applyStreamEvents(
    TranscriptStore& store, const QList<Vorix::ChatStreamEvent>& events, const QString& messageID)
{
    if (events.isEmpty())
        return;
    store.changeMessage(find(store, messageID), [&](ChatMessageDisplay& message) {
        bool changed = false;
        for (const Vorix::ChatStreamEvent& event : events)
            changed |= applyTo(message, event.type, event.payload);
        return changed;
    });
}

void applyStreamEvent(TranscriptStore& store, const QString& type,
    const QMap<QString, QString>& payload, const QString& messageID)
{
    applyStreamEvents(store, { Vorix::ChatStreamEvent { type, payload } }, messageID);
}

void replaceStreamingBody(TranscriptStore& store, const QString& text, const QString& messageID)
{
    const qsizetype i = find(store, messageID);
    if (i >= 0)
        store.editMessage(i, [&](ChatMessageDisplay& m) { m.body = text; });
}

void finishStreamingMessage(TranscriptStore& store, const QString& messageID)
{
    writeIfChanged(store, messageID, [](ChatMessageDisplay& m) {
        m.isStreaming = false;
        m.streamingPhase = StreamingPhase::idle;
        m.streamingToolLabel.reset();
        m.streamingProgressLabel.reset();
    });
}

void removeDuplicateStreamingMessage(TranscriptStore& store, const QString& messageID)
{
    const qsizetype x = find(store, messageID);
    if (x < 0 || !messageID.startsWith(QLatin1String("stream_")))
        return;
    const ChatMessageDisplay& streaming = store.messages()[x];
    const QList<ChatMessageDisplay>& messages = store.messages();
    for (const ChatMessageDisplay& m : messages) {
        if (m.id != streaming.id && m.id.startsWith(QLatin1String("msg_"))
            && m.role == streaming.role && ChatController::bodiesMatch(streaming.body, m.body)) {
            store.editMessages([x](QList<ChatMessageDisplay>& list) { list.removeAt(x); });
            return;
        }
    }
}

} // namespace StreamingReply
