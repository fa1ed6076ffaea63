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

// `k`: the delta's usable index, if any.
void appendTextDelta(ChatMessageDisplay& message, std::optional<qsizetype> k, const QString& d)
{
    message.body += d;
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

void appendThinkingDelta(ChatMessageDisplay& message, std::optional<qsizetype> k, const QString& d)
{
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

template <typename Segment>
void setSegmentText(ChatMessageDisplay& message, qsizetype index, const QString& text)
{
    QList<AssistantSegment> segments = message.segments.value_or(QList<AssistantSegment> {});
    message.segments.reset();
    std::get<Segment>(segments[index].value).text = text;
    message.segments = std::move(segments);
}

// The segments that hold the characters of the message's body (its answer) and of its live
// reasoning (its thinking) in the same memory: a reply's lone answer and lone thinking. A text
// that others share (the transcript's readers) is copied whole when it grows; so while a change
// grows both, only the body (or the reasoning) grows, and the segment takes its text again when
// the change ends or an event writes the segment on its own. The reply's text is then copied once
// a change instead of twice, and the message holds it once.
struct OneTexts
{
    std::optional<qsizetype> answer;
    std::optional<qsizetype> thinking;

    static bool sameMemory(const QString& a, const QString& b)
    {
        return !a.isEmpty() && a.size() == b.size() && a.constData() == b.constData();
    }

    static OneTexts of(const ChatMessageDisplay& message)
    {
        OneTexts one;
        if (!message.segments)
            return one;
        for (qsizetype j = 0; j < message.segments->size(); ++j) {
            const AssistantSegment& segment = (*message.segments)[j];
            if (const TextSegment* text = segment.asText();
                text && !one.answer && sameMemory(text->text, message.body))
                one.answer = j;
            if (const ThinkingSegment* thinking = segment.asThinking();
                thinking && !one.thinking && sameMemory(thinking->text, message.liveReasoning))
                one.thinking = j;
        }
        return one;
    }

    // Before the body grows without its answer segment.
    void releaseAnswer(ChatMessageDisplay& message)
    {
        if (answer)
            setSegmentText<TextSegment>(
                message, *std::exchange(answer, std::nullopt), message.body);
    }
    // Before the reasoning grows without its thinking segment.
    void releaseThinking(ChatMessageDisplay& message)
    {
        if (thinking)
            setSegmentText<ThinkingSegment>(
                message, *std::exchange(thinking, std::nullopt), message.liveReasoning);
    }
    // Before the segment at `k` is written on its own.
    void releaseAt(ChatMessageDisplay& message, std::optional<qsizetype> k)
    {
        if (k && k == answer)
            releaseAnswer(message);
        if (k && k == thinking)
            releaseThinking(message);
    }

    // At the end of a change; a segment that holds the body's or the reasoning's characters in
    // memory of its own takes theirs, so that the next change copies them once.
    void end(ChatMessageDisplay& message)
    {
        releaseAnswer(message);
        releaseThinking(message);
        if (!message.segments)
            return;
        for (qsizetype j = 0; j < message.segments->size(); ++j) {
            const AssistantSegment& segment = (*message.segments)[j];
            const auto joins = [](const QString& text, const QString& lead) {
                return !lead.isEmpty() && text.size() == lead.size()
                    && text.constData() != lead.constData() && text == lead;
            };
            if (const TextSegment* text = segment.asText(); text && joins(text->text, message.body))
                setSegmentText<TextSegment>(message, j, message.body);
            else if (const ThinkingSegment* thinking = segment.asThinking();
                     thinking && joins(thinking->text, message.liveReasoning))
                setSegmentText<ThinkingSegment>(message, j, message.liveReasoning);
        }
    }
};

// What one event does to the message, as its own in-place edits and compare-and-writes would;
// whether the store would have told its readers (an in-place edit always does, a compare-and-write
// only when it changed the message). Costs what the event brings, whatever the message's length.
bool applyTo(ChatMessageDisplay& message, const QString& type,
    const QMap<QString, QString>& payload, OneTexts& one)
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
        const auto k = usableIndex(message, segmentIndex(payload));
        if (k && k == one.answer) {
            message.body += *d;
        } else {
            one.releaseAnswer(message);
            one.releaseAt(message, k);
            appendTextDelta(message, k, *d);
        }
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
        const auto k = usableIndex(message, segmentIndex(payload));
        if (!k || k != one.thinking) {
            one.releaseThinking(message);
            one.releaseAt(message, k);
            appendThinkingDelta(message, k, *d);
        }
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
        one.releaseAt(message, k);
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
    one.releaseAnswer(message);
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
        OneTexts one = OneTexts::of(message);
        bool changed = false;
        for (const Vorix::ChatStreamEvent& event : events)
            changed |= applyTo(message, event.type, event.payload, one);
        one.end(message);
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
