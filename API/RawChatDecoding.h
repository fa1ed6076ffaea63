#pragma once

#include "API/ChatMessageContent.h"
#include "API/RawChatMessage.h"
#include "API/RawChatSession.h"
#include "API/RawChatSessionSummary.h"
#include "API/RawJsonReading.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// The tolerant readers that turn one backend JSON object into one raw chat record. None throws:
// a row without its required members yields no record, a member of the wrong kind counts as
// absent, and a missing time becomes the clock's "now".

// Log formats of the two callers of normalizeMessageContent; %1 is the row id, %2 the reason.
inline constexpr QStringView kDecodeRawChatMessageLogFormat
    = u"decodeRawChatMessage: row id=%1 has unsupported content shape reason=%2";
inline constexpr QStringView kDecodeMessagesPageLogFormat
    = u"decodeMessagesPage: row id=%1 has unsupported content shape reason=%2";

// The plain text of a row's "content" and the shape it had. A string is taken as is; an array
// gives its blocks and their texts joined by line feeds; anything else gives
// "[unsupported message format]" and logs one error entry with the caller's format.
std::pair<QString, ChatMessageContent> normalizeMessageContent(
    const QJsonObject& row, const QString& rowID, QStringView logFormat);

// Every member's value as text (see MessageJSONStringifier).
QMap<QString, QString> stringifyObjectValues(const QJsonObject& object);

// A session list row; nothing when the object is empty or lacks a non-empty string "id".
std::optional<RawChatSession> decodeRawChatSession(
    const QJsonObject& object, const RawJsonReading::Clock& clock = {});

// The trimmed "title"; nothing when missing, not a string or blank.
std::optional<QString> readSessionTitle(const QJsonObject& object);

namespace ChatSessionEventParser {

// A message row; nothing when the object is empty or lacks a string "id" or "role". Without a
// "session_id" the message takes the fallback session identifier.
std::optional<RawChatMessage> decodeRawChatMessage(const QJsonObject& object,
    const QString& fallbackSessionID, const RawJsonReading::Clock& clock = {});

// The summary of a lifecycle event; nothing when the object is empty or lacks a string "id"
// (an empty "id" is accepted).
std::optional<RawChatSessionSummary> decodeRawSessionSummary(
    const QJsonObject& object, const RawJsonReading::Clock& clock = {});

} // namespace ChatSessionEventParser
