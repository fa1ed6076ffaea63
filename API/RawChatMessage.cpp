/*
 * Builds message records and hashes them. Both factories go through the full constructor, which
 * sets a content descriptor in either case: the one passed in, or one derived from the plain text.
 * The hash covers every member that the defaulted equality compares.
 */
#include "RawChatMessage.h"

#include "RecordHashing.h"

#include "API/Generated/Schemas.h"

// The parameters share the members' names. By the time the descriptor is built the content
// parameter has been moved from, so the fallback reads this->content, which is already set because
// that member is declared before contentDescriptor.
RawChatMessage::RawChatMessage(QString id, QString sessionID, QString role, QString content,
    QDateTime createdAt, QMap<QString, QString> metadata, QList<QMap<QString, QString>> tags,
    std::optional<QString> traceID, std::optional<QString> assistantTurnID,
    std::optional<QList<AssistantSegment>> contentBlocks,
    std::optional<ChatMessageContent> contentDescriptor, std::optional<QString> requestID)
    : id(std::move(id))
    , sessionID(std::move(sessionID))
    , role(std::move(role))
    , content(std::move(content))
    , createdAt(std::move(createdAt))
    , metadata(std::move(metadata))
    , tags(std::move(tags))
    , traceID(std::move(traceID))
    , assistantTurnID(std::move(assistantTurnID))
    , contentBlocks(std::move(contentBlocks))
    , contentDescriptor(contentDescriptor ? std::move(*contentDescriptor)
                                          : ChatMessageContent::string(this->content))
    , requestID(std::move(requestID))
{
}

RawChatMessage RawChatMessage::fromChatMessageResponse(
    const VorixAPI::Components::Schemas::ChatMessageResponse& response)
{
    return RawChatMessage(
        response.id, response.sessionId, response.role, response.content, response.createdAt);
}

// A suffix of "42" gives the id "unsupported_42". The reason is stored twice, in the metadata and
// in the descriptor.
RawChatMessage RawChatMessage::unsupported(const QString& idSuffix, const QString& sessionID,
    const QDateTime& createdAt, const QString& reason)
{
    return RawChatMessage(QStringLiteral("unsupported_") + idSuffix, sessionID,
        QStringLiteral("system"), kUnsupportedMessageFormatText.toString(), createdAt,
        { { QStringLiteral("unsupported_reason"), reason } }, {}, std::nullopt, std::nullopt,
        std::nullopt, ChatMessageContent::unsupported(reason), std::nullopt);
}

size_t qHash(const RawChatMessage& message, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, message.id);
    seed = feed(seed, message.sessionID);
    seed = feed(seed, message.role);
    seed = feed(seed, message.content);
    seed = feed(seed, message.createdAt);
    seed = feed(seed, message.metadata);
    seed = combine(seed, size_t(message.tags.size()));
    for (const QMap<QString, QString>& tag : message.tags)
        seed = feed(seed, tag);
    seed = feed(seed, message.traceID);
    seed = feed(seed, message.assistantTurnID);
    // The presence flag keeps no list apart from an empty one, as equality does: the first feeds
    // 0, the second 1 and then a count of 0.
    seed = combine(seed, message.contentBlocks ? 1 : 0);
    if (message.contentBlocks) {
        seed = combine(seed, size_t(message.contentBlocks->size()));
        for (const AssistantSegment& segment : *message.contentBlocks)
            seed = qHash(segment, seed);
    }
    seed = qHash(message.contentDescriptor, seed);
    return feed(seed, message.requestID);
}
