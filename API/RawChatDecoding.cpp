/*
 * Turns one JSON object into a session row, a chat message or an event's session summary. Each
 * decoder checks its required members first and gives nothing if one is missing; after that no
 * field can fail the row, since an unreadable one falls back to an absent value, zero, an empty
 * container or the clock's time. Message content takes its own path through
 * normalizeMessageContent, which yields the plain text together with a description of its shape.
 */
#include "RawChatDecoding.h"

#include "MessageJSONStringifier.h"

#include "Support/Logging.h"

#include <QJsonArray>

using RawJsonReading::integer;
using RawJsonReading::text;
using RawJsonReading::timestamp;

// The string form is tried first, then the block form; what neither accepts becomes an unsupported
// descriptor carrying the reason, so the caller still gets a message to show.
std::pair<QString, ChatMessageContent> normalizeMessageContent(
    const QJsonObject& row, const QString& rowID, QStringView logFormat)
{
    const QString contentKey = QStringLiteral("content");
    const QJsonValue content = row.value(contentKey);
    if (content.isString()) {
        QString plain = content.toString();
        return { plain, ChatMessageContent::string(plain) };
    }
    if (std::optional<QList<ContentBlock>> blocks = ContentBlock::decodeWireBlocks(content)) {
        QString plain;
        bool first = true;
        for (const ContentBlock& block : *blocks) {
            // Blocks without text add no separator either: texts "a" and "b" with a textless block
            // between them end up on adjacent lines, with no blank line.
            if (!block.text)
                continue;
            // A flag, not a test for empty text: if the first block's text is empty and the next
            // is "b", the result keeps the leading line feed.
            if (!first)
                plain.append(QLatin1Char('\n'));
            plain.append(*block.text);
            first = false;
        }
        return { plain, ChatMessageContent::blocks(std::move(*blocks)) };
    }
    // contains() separates a row that lacks the member from one whose content is present but
    // unreadable, such as a number.
    const QString reason = row.contains(contentKey) ? QStringLiteral("unsupported_content_shape")
                                                    : QStringLiteral("missing_content_field");
    // Both values go into one arg() call, which fills the places in a single pass; chained calls
    // would treat a "%2" inside the row id as a place to fill.
    qCCritical(lcApiStreaming).noquote() << logFormat.toString().arg(rowID, reason);
    return { kUnsupportedMessageFormatText.toString(), ChatMessageContent::unsupported(reason) };
}

QMap<QString, QString> stringifyObjectValues(const QJsonObject& object)
{
    QMap<QString, QString> result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        result.insert(it.key(), MessageJSONStringifier::stringify(it.value()));
    return result;
}

std::optional<QString> readSessionTitle(const QJsonObject& object)
{
    const std::optional<QString> title = text(object, QStringLiteral("title"));
    if (!title)
        return std::nullopt;
    QString trimmed = title->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<RawChatSession> decodeRawChatSession(
    const QJsonObject& object, const RawJsonReading::Clock& clock)
{
    if (object.isEmpty())
        return std::nullopt;
    std::optional<QString> id = text(object, QStringLiteral("id"));
    if (!id || id->isEmpty())
        return std::nullopt;

    RawChatSession session;
    session.id = std::move(*id);
    session.title = readSessionTitle(object);
    session.type = text(object, QStringLiteral("type"));
    session.status = text(object, QStringLiteral("status"));
    std::optional<QDateTime> createdAt = timestamp(object, QStringLiteral("created_at"));
    // Written out instead of value_or, whose argument is evaluated regardless and would call the
    // clock even when the row has a time.
    session.createdAt = createdAt ? std::move(*createdAt) : RawJsonReading::now(clock);
    // Needs createdAt set above. When both times are missing, both fields hold the same clock
    // reading, so the row does not look updated after its creation.
    session.updatedAt = timestamp(object, QStringLiteral("updated_at")).value_or(session.createdAt);
    session.lastActiveAt = timestamp(object, QStringLiteral("last_active_at"));
    session.runningSince = timestamp(object, QStringLiteral("running_since"));
    // A missing count, or one such as 3.5 that is no exact integer, becomes 0; a negative one
    // passes through unchanged.
    session.messageCount = integer(object, QStringLiteral("message_count")).value_or(0);
    session.roundCount = integer(object, QStringLiteral("round_count")).value_or(0);
    session.activityCount = integer(object, QStringLiteral("activity_count")).value_or(0);
    session.parentSessionId = text(object, QStringLiteral("parent_session_id"));
    session.pinnedProjectPath = text(object, QStringLiteral("pinned_project_path"));
    session.colorLabel = text(object, QStringLiteral("color_label"));
    session.emoji = text(object, QStringLiteral("emoji"));
    return session;
}

namespace ChatSessionEventParser {

std::optional<RawChatMessage> decodeRawChatMessage(
    const QJsonObject& object, const QString& fallbackSessionID, const RawJsonReading::Clock& clock)
{
    if (object.isEmpty())
        return std::nullopt;
    std::optional<QString> id = text(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    std::optional<QString> role = text(object, QStringLiteral("role"));
    if (!role)
        return std::nullopt;

    RawChatMessage message;
    message.id = std::move(*id);
    // The fallback covers only a missing or non-string member; an empty "session_id" is kept as
    // the empty string.
    message.sessionID = text(object, QStringLiteral("session_id")).value_or(fallbackSessionID);
    message.role = std::move(*role);
    std::optional<QDateTime> createdAt = timestamp(object, QStringLiteral("created_at"));
    message.createdAt = createdAt ? std::move(*createdAt) : RawJsonReading::now(clock);
    // message.id has to be filled by now, as the log entry names the row by it.
    auto [content, descriptor]
        = normalizeMessageContent(object, message.id, kDecodeRawChatMessageLogFormat);
    message.content = std::move(content);
    message.contentDescriptor = std::move(descriptor);

    const QJsonValue metadata = object.value(QStringLiteral("metadata"));
    if (metadata.isObject())
        message.metadata = stringifyObjectValues(metadata.toObject());

    const QJsonValue tags = object.value(QStringLiteral("tags"));
    if (tags.isArray()) {
        const QJsonArray array = tags.toArray();
        QList<QMap<QString, QString>> maps;
        maps.reserve(array.size());
        // Tags are kept whole or not at all: for [{"a":"x"}, 5] the loop stops at 5 and the map
        // already built is dropped, leaving message.tags empty.
        bool allObjects = true;
        for (const QJsonValue& element : array) {
            if (!element.isObject()) {
                allObjects = false;
                break;
            }
            maps.append(stringifyObjectValues(element.toObject()));
        }
        if (allObjects)
            message.tags = std::move(maps);
    }

    message.traceID = text(object, QStringLiteral("trace_id"));
    message.assistantTurnID = text(object, QStringLiteral("assistant_turn_id"));
    message.requestID = text(object, QStringLiteral("request_id"));
    message.contentBlocks
        = AssistantSegment::decodeContentBlocks(object.value(QStringLiteral("content_blocks")));
    return message;
}

std::optional<RawChatSessionSummary> decodeRawSessionSummary(
    const QJsonObject& object, const RawJsonReading::Clock& clock)
{
    if (object.isEmpty())
        return std::nullopt;
    std::optional<QString> id = text(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;

    RawChatSessionSummary summary;
    summary.id = std::move(*id);
    // Read without readSessionTitle, so a title of blanks stays present here, while a session row
    // would have none.
    summary.title = text(object, QStringLiteral("title"));
    std::optional<QDateTime> createdAt = timestamp(object, QStringLiteral("created_at"));
    summary.createdAt = createdAt ? std::move(*createdAt) : RawJsonReading::now(clock);
    summary.updatedAt = timestamp(object, QStringLiteral("updated_at")).value_or(summary.createdAt);
    summary.lastActiveAt = timestamp(object, QStringLiteral("last_active_at"));
    summary.messageCount = integer(object, QStringLiteral("message_count")).value_or(0);
    summary.roundCount = integer(object, QStringLiteral("round_count")).value_or(0);
    summary.type = text(object, QStringLiteral("type"));
    summary.status = text(object, QStringLiteral("status"));
    summary.runningSince = timestamp(object, QStringLiteral("running_since"));
    summary.activityCount = integer(object, QStringLiteral("activity_count")).value_or(0);
    return summary;
}

} // namespace ChatSessionEventParser
