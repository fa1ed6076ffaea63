#include "StreamingReply.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ChatStreamTexts.h"
#include "Core/Chat/TranscriptStore.h"
#include "API/ChatStreamEvent.h"

#include <functional>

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

// Writes the changed copy back only when it differs: an equal copy notifies nobody.
void compareAndWrite(
    TranscriptStore& store, qsizetype index, const std::function<void(ChatMessageDisplay&)>& change)
{
    if (index < 0 || index >= store.messages().size())
        return;
    ChatMessageDisplay copy = store.messages()[index];
    change(copy);
    if (copy == store.messages()[index])
        return;
    store.editMessage(index, [&](ChatMessageDisplay& message) { message = std::move(copy); });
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
            tool.argumentsRaw = tool.argumentsRaw.value_or(QString()) + *argument;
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

void applyStreamEvent(TranscriptStore& store, const QString& type,
    const QMap<QString, QString>& payload, const QString& messageID)
{
    const qsizetype i = find(store, messageID);
    if (i < 0)
        return;
    const auto textDelta = [&]() -> std::optional<QString> {
        const auto found = payload.constFind(QStringLiteral("text_delta"));
        if (found == payload.cend() || found->isEmpty())
            return std::nullopt;
        return *found;
    };
    if (type == QLatin1String("segment.text.delta")) {
        const auto d = textDelta();
        if (!d)
            return;
        const auto k = segmentIndex(payload);
        store.editMessage(i, [&](ChatMessageDisplay& m) { appendTextDelta(m, k, *d); });
        compareAndWrite(store, i, [](ChatMessageDisplay& m) {
            m.streamingPhase = StreamingPhase::streaming;
            m.streamingToolLabel.reset();
            m.streamingProgressLabel.reset();
        });
    } else if (type == QLatin1String("segment.thinking.delta")) {
        const auto d = textDelta();
        if (!d)
            return;
        const auto k = segmentIndex(payload);
        store.editMessage(i, [&](ChatMessageDisplay& m) { appendThinkingDelta(m, k, *d); });
        store.editMessage(i, [&](ChatMessageDisplay& m) { m.liveReasoning += *d; });
        compareAndWrite(
            store, i, [](ChatMessageDisplay& m) { m.streamingPhase = StreamingPhase::thinking; });
    } else if (type == QLatin1String("agent.progress")) {
        const auto label = ChatStreamTexts::progressLabel(payload);
        if (!label)
            return;
        compareAndWrite(store, i, [&](ChatMessageDisplay& m) {
            m.streamingProgressLabel = label;
            if (m.streamingPhase == StreamingPhase::idle)
                m.streamingPhase = StreamingPhase::thinking;
        });
    } else if (type == QLatin1String("segment.tool_use.delta")) {
        const auto k = usableIndex(store.messages()[i], segmentIndex(payload));
        if (!k)
            return;
        store.editMessage(i, [&](ChatMessageDisplay& m) { applyToolUseDelta(m, *k, payload); });
    } else if (type == QLatin1String("segment.complete")) {
    } else if (type == QLatin1String("tool_status")) {
        if (const auto label = ChatStreamTexts::toolStatusLabel(payload)) {
            compareAndWrite(store, i, [&](ChatMessageDisplay& m) {
                m.streamingToolLabel = label;
                m.streamingProgressLabel.reset();
            });
        } else if (payload.value(QStringLiteral("status")) == QLatin1String("completed")) {
            compareAndWrite(store, i, [](ChatMessageDisplay& m) {
                m.streamingToolLabel.reset();
                m.streamingProgressLabel.reset();
            });
        }
    } else if (type == QLatin1String("tool_result")) {
        compareAndWrite(store, i, [](ChatMessageDisplay& m) { m.streamingProgressLabel.reset(); });
    } else if (type == QLatin1String("done") || type == QLatin1String("error")) {
        compareAndWrite(store, i, [](ChatMessageDisplay& m) {
            m.streamingToolLabel.reset();
            m.streamingProgressLabel.reset();
        });
    } else if (type == QLatin1String("token") || type == QLatin1String("thinking")) {
    } else {
        Vorix::ChatStreamEvent event { type, payload };
        const auto d = event.deltaText();
        if (!d || d->isEmpty())
            return;
        store.editMessage(i, [&](ChatMessageDisplay& m) { m.body += *d; });
        compareAndWrite(store, i, [](ChatMessageDisplay& m) {
            m.streamingPhase = StreamingPhase::streaming;
            m.streamingProgressLabel.reset();
        });
    }
}

void replaceStreamingBody(TranscriptStore& store, const QString& text, const QString& messageID)
{
    const qsizetype i = find(store, messageID);
    if (i >= 0)
        store.editMessage(i, [&](ChatMessageDisplay& m) { m.body = text; });
}

void finishStreamingMessage(TranscriptStore& store, const QString& messageID)
{
    compareAndWrite(store, find(store, messageID), [](ChatMessageDisplay& m) {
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
