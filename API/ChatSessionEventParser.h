#pragma once

#include "API/ChatSessionEvent.h"
#include "API/RawChatDecoding.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads the live session-event stream. Unusable input yields nothing and the stream goes on:
// no error events, no log entries of its own.
namespace ChatSessionEventParser {

// One data text: a JSON object whose "type" is "message.appended", "messages.cleared",
// "session.metadata_updated" or "session.lifecycle_changed", with the members that type reads.
std::optional<Vorix::ChatSessionEvent> parse(
    const QString& text, const RawJsonReading::Clock& clock = {});

// One line of the stream (its UTF-8 bytes, no terminator). Only a line that begins with "data:"
// exactly as received carries an event; the event-name field plays no part.
std::optional<Vorix::ChatSessionEvent> parseLine(
    QByteArrayView line, const RawJsonReading::Clock& clock = {});

} // namespace ChatSessionEventParser
