#pragma once

#include "Core/Chat/TaskReportData.h"

#include <QString>
#include <QStringList>

#include <optional>

struct ChatMessageDisplay;

// Recognises and reads the report card of a sub-session task from a message's metadata.
// Malformed values take their defaults; nothing fails.
namespace TaskReportParser {

// Metadata "type" is exactly "task_report".
bool isTaskReport(const ChatMessageDisplay& message);
TaskReportData parse(const ChatMessageDisplay& message);

// A JSON array of texts, else a comma-separated list; trimmed, blanks dropped.
QStringList parseTags(const std::optional<QString>& value);
// An optional sign and decimal digits only, in the signed 64-bit range; else 0.
qint64 parseRoundCount(const QString& value);

} // namespace TaskReportParser
