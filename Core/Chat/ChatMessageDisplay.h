#pragma once

#include "API/AssistantSegment.h"
#include "Core/Chat/ChatMessageAttachment.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

class QJsonObject;
class QJsonValue;

// Who wrote a message.
enum class ChatRole { system, user, assistant, tool };

QString toRaw(ChatRole role);
// Exactly "system", "user", "assistant" or "tool", case-sensitive.
std::optional<ChatRole> chatRoleFromRaw(QStringView raw);

// Where a streaming reply is: `idle` for every message that is not streaming.
enum class StreamingPhase { idle, thinking, streaming };

QString toRaw(StreamingPhase phase);
std::optional<StreamingPhase> streamingPhaseFromRaw(QStringView raw);

// One tool call carried by a message; identified by `id`.
struct ToolCallDisplay
{
    QString id;
    QString name;
    QString status;
    QString summary;
    QString argsSummary;
    QString argsJSON;

    // One object whose keys are the field names; every key is required when read.
    QJsonObject toJson() const;
    // Throws VorixAPI::DecodingError.
    static ToolCallDisplay fromJson(const QJsonValue& json);

    bool operator==(const ToolCallDisplay&) const = default;
};

// One message as the chat shows it, whether read from the backend, made for an optimistic send
// or growing while a reply streams. Equality covers every field, so each streamed delta makes a
// message unequal to its previous value and stores publish exactly the real changes.
struct ChatMessageDisplay
{
    QString id;
    ChatRole role = ChatRole::user;
    QString body;
    std::optional<QString> modelName;
    QDateTime createdAt;
    QList<ToolCallDisplay> toolCalls;
    bool isStreaming = false;
    // Gets no row of its own; counted into a hidden-message indicator.
    bool isHidden = false;
    QMap<QString, QString> metadata;
    StreamingPhase streamingPhase = StreamingPhase::idle;
    std::optional<QString> streamingToolLabel;
    std::optional<QString> streamingProgressLabel;
    // Thinking text gathered while the reply streamed.
    QString liveReasoning;
    std::optional<QString> assistantTurnID;
    // Absent and empty stay apart.
    std::optional<QList<AssistantSegment>> segments;
    std::optional<QString> requestID;

    // The trimmed live reasoning when not blank, else the metadata reasoning.
    std::optional<QString> reasoningText() const;
    // The first non-blank of "reasoning_content", "thinking_content", "reasoning_summary", as
    // stored.
    std::optional<QString> metadataReasoning() const;
    // The attachments recorded under "attachments", parsed on every call.
    QList<ChatMessageAttachment> attachments() const;
    // "interrupted" is "true" or "1", case-insensitively and untrimmed.
    bool isInterrupted() const;

    // One object whose keys are the field names: enumerations as their raw values, `metadata`
    // as an object of texts, `segments` in the segments' own form; optional fields left out when
    // absent and read as absent when missing or null, every other key required, no defaults.
    QJsonObject toJson() const;
    // Throws VorixAPI::DecodingError.
    static ChatMessageDisplay fromJson(const QJsonValue& json);

    bool operator==(const ChatMessageDisplay&) const = default;
};
// Every member is a Qt value, an enum or an optional of one, and none points into the message
// itself: a long list grows by moving its memory, not by constructing every message again.
// (A member that keeps a pointer to itself, such as a std::string, would end this.)
Q_DECLARE_TYPEINFO(ChatMessageDisplay, Q_RELOCATABLE_TYPE);

size_t qHash(const ToolCallDisplay& call, size_t seed = 0);
size_t qHash(const ChatMessageDisplay& message, size_t seed = 0);
