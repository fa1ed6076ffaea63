#pragma once

#include "ChatStreamEvent.h"

#include <QByteArrayView>

#include <optional>

// Reads one line of the message stream. Every line stands alone: the line is trimmed and must
// then begin with "data:"; "[DONE]" is the end marker; a JSON object is an event typed by its
// "type" member; any other data becomes an "error" event carrying "invalid_sse_json" and the raw
// data, so the stream goes on.
namespace Vorix::ChatStreamParser {

// `line` is one line's UTF-8 bytes without its terminator. Nothing for a line without an event.
std::optional<ChatStreamEvent> parseLine(QByteArrayView line);
std::optional<ChatStreamEvent> parseLine(const QString& line);

} // namespace Vorix::ChatStreamParser
