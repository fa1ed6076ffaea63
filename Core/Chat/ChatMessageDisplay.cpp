#include "ChatMessageDisplay.h"

#include "API/RecordHashing.h"

namespace {

const QString kReasoningKeys[] = { QStringLiteral("reasoning_content"),
    QStringLiteral("thinking_content"), QStringLiteral("reasoning_summary") };

} // namespace

QString toRaw(ChatRole role)
{
    switch (role) {
    case ChatRole::system:
        return QStringLiteral("system");
    case ChatRole::user:
        return QStringLiteral("user");
    case ChatRole::assistant:
        return QStringLiteral("assistant");
    case ChatRole::tool:
        return QStringLiteral("tool");
    }
    return QStringLiteral("system");
}

std::optional<ChatRole> chatRoleFromRaw(QStringView raw)
{
    if (raw == u"system")
        return ChatRole::system;
    if (raw == u"user")
        return ChatRole::user;
    if (raw == u"assistant")
        return ChatRole::assistant;
    if (raw == u"tool")
        return ChatRole::tool;
    return std::nullopt;
}

QString toRaw(StreamingPhase phase)
{
    switch (phase) {
    case StreamingPhase::idle:
        return QStringLiteral("idle");
    case StreamingPhase::thinking:
        return QStringLiteral("thinking");
    case StreamingPhase::streaming:
        return QStringLiteral("streaming");
    }
    return QStringLiteral("idle");
}

std::optional<StreamingPhase> streamingPhaseFromRaw(QStringView raw)
{
    if (raw == u"idle")
        return StreamingPhase::idle;
    if (raw == u"thinking")
        return StreamingPhase::thinking;
    if (raw == u"streaming")
        return StreamingPhase::streaming;
    return std::nullopt;
}

std::optional<QString> ChatMessageDisplay::reasoningText() const
{
    QString live = liveReasoning.trimmed();
    if (!live.isEmpty())
        return live;
    return metadataReasoning();
}

std::optional<QString> ChatMessageDisplay::metadataReasoning() const
{
    for (const QString& key : kReasoningKeys) {
        const auto it = metadata.constFind(key);
        if (it != metadata.cend() && !it->trimmed().isEmpty())
            return *it;
    }
    return std::nullopt;
}

QList<ChatMessageAttachment> ChatMessageDisplay::attachments() const
{
    const auto it = metadata.constFind(QStringLiteral("attachments"));
    return ChatMessageAttachment::parseList(
        it == metadata.cend() ? std::nullopt : std::optional<QString>(*it));
}

bool ChatMessageDisplay::isInterrupted() const
{
    const auto it = metadata.constFind(QStringLiteral("interrupted"));
    if (it == metadata.cend())
        return false;
    const QString value = it->toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

size_t qHash(const ToolCallDisplay& call, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, call.id);
    seed = feed(seed, call.name);
    seed = feed(seed, call.status);
    seed = feed(seed, call.summary);
    seed = feed(seed, call.argsSummary);
    return feed(seed, call.argsJSON);
}

size_t qHash(const ChatMessageDisplay& message, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, message.id);
    seed = combine(seed, size_t(message.role));
    seed = feed(seed, message.body);
    seed = feed(seed, message.modelName);
    seed = feed(seed, message.createdAt);
    seed = combine(seed, size_t(message.toolCalls.size()));
    for (const ToolCallDisplay& call : message.toolCalls)
        seed = qHash(call, seed);
    seed = feed(seed, message.isStreaming);
    seed = feed(seed, message.isHidden);
    seed = feed(seed, message.metadata);
    seed = combine(seed, size_t(message.streamingPhase));
    seed = feed(seed, message.streamingToolLabel);
    seed = feed(seed, message.streamingProgressLabel);
    seed = feed(seed, message.liveReasoning);
    seed = feed(seed, message.assistantTurnID);
    seed = combine(seed, message.segments ? 1 : 0);
    if (message.segments) {
        seed = combine(seed, size_t(message.segments->size()));
        for (const AssistantSegment& segment : *message.segments)
            seed = qHash(segment, seed);
    }
    return feed(seed, message.requestID);
}
