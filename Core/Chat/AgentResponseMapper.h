#pragma once

#include "Core/Chat/ChatMessageDisplay.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct RawChatMessage;

namespace VorixAPI::Components::Schemas {
struct AgentMessageResponse;
}

// Maps stored message rows and non-streamed replies to the messages the chat shows. Malformed
// JSON in metadata, tool-call bodies or arguments gives the stated fallbacks, never an error.
namespace AgentResponseMapper {

ChatMessageDisplay displayMessage(const RawChatMessage& message);

// The assistant message for the answer of a non-streamed send: a fresh id, the current time,
// the reply text (empty when absent) and the model that answered (when not empty).
ChatMessageDisplay assistantMessage(
    const std::optional<QString>& message, const std::optional<QString>& modelUsed);
ChatMessageDisplay assistantMessage(
    const VorixAPI::Components::Schemas::AgentMessageResponse& response);

// Lower-cased role text: "tool_call" is a tool message, the four role names their role,
// anything else a system message.
ChatRole chatRole(const QString& rawRole);
// From "routing" (a JSON object's "model_used"), else "model_used"; empty texts count as none.
std::optional<QString> modelName(const QMap<QString, QString>& metadata);
// Only for a "tool_call" row whose content is a JSON array of objects.
QList<ToolCallDisplay> parseToolCalls(const QString& content, const QString& rawRole);
ToolCallDisplay toolCallDisplay(const QJsonObject& call);
// "name=value · name=value" over the sorted member names of an object; for another value its
// value summary. Undefined is no value.
QString argumentsSummary(const QJsonValue& arguments);
QString argumentValueSummary(const QJsonValue& value);
// Pretty-printed JSON with sorted keys for an object or array; empty for anything else.
QString argumentsJSON(const QJsonValue& arguments);

} // namespace AgentResponseMapper
