#pragma once

#include "API/AssistantSegment.h"
#include "API/ChatMessageContent.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace VorixAPI::Components::Schemas {
struct ChatMessageResponse;
}

// One chat message as the backend stores it, read tolerantly from a message row or built by the
// client. A plain value.
struct RawChatMessage
{
    QString id;
    QString sessionID;
    // As sent: "user", "assistant", "system", "tool" or any other text.
    QString role;
    // The plain text of the content.
    QString content;
    QDateTime createdAt;
    QMap<QString, QString> metadata;
    QList<QMap<QString, QString>> tags;
    std::optional<QString> traceID;
    std::optional<QString> assistantTurnID;
    // No list and an empty list stay apart: a row without "content_blocks" has none.
    std::optional<QList<AssistantSegment>> contentBlocks;
    ChatMessageContent contentDescriptor;
    std::optional<QString> requestID;

    RawChatMessage() = default;
    // Every member from its argument. Without a descriptor the record describes its content as
    // plain text.
    RawChatMessage(QString id, QString sessionID, QString role, QString content,
        QDateTime createdAt, QMap<QString, QString> metadata = {},
        QList<QMap<QString, QString>> tags = {}, std::optional<QString> traceID = std::nullopt,
        std::optional<QString> assistantTurnID = std::nullopt,
        std::optional<QList<AssistantSegment>> contentBlocks = std::nullopt,
        std::optional<ChatMessageContent> contentDescriptor = std::nullopt,
        std::optional<QString> requestID = std::nullopt);

    // A message of the generated client as a raw record: plain-text content, no metadata, tags,
    // segments or identifiers beyond its own.
    static RawChatMessage fromChatMessageResponse(
        const VorixAPI::Components::Schemas::ChatMessageResponse& response);

    // The placeholder that stands in a transcript for a row that cannot be read: a system
    // message "[unsupported message format]" whose metadata names the reason.
    static RawChatMessage unsupported(const QString& idSuffix, const QString& sessionID,
        const QDateTime& createdAt, const QString& reason);

    bool operator==(const RawChatMessage&) const = default;
};

// The text shown for a message whose content the client cannot read.
inline constexpr QStringView kUnsupportedMessageFormatText = u"[unsupported message format]";

size_t qHash(const RawChatMessage& message, size_t seed = 0);
