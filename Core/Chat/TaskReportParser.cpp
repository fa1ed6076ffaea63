/*
 * Turns a chat message's text metadata into a TaskReportData, with a default for each value that
 * is absent or cannot be used. parse looks up each key with metadataValue, then passes display
 * texts through trimmedNonEmpty and the status, round count and tags through parsers of their own.
 * It does not call isTaskReport itself, so it fills a card from whatever message it is given.
 */
#include "TaskReportParser.h"

#include "Core/Chat/ChatMessageDisplay.h"

#include "API/MessageJSONStringifier.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace TaskReportParser {

namespace {

std::optional<QString> metadataValue(const ChatMessageDisplay& message, const QString& key)
{
    const auto it = message.metadata.constFind(key);
    if (it == message.metadata.cend())
        return std::nullopt;
    return *it;
}

// Folds absent, empty and blank text into one case, so a caller can apply its fallback with a
// single test.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

bool isTaskReport(const ChatMessageDisplay& message)
{
    const auto it = message.metadata.constFind(QStringLiteral("type"));
    return it != message.metadata.cend() && *it == QLatin1String("task_report");
}

qint64 parseRoundCount(const QString& value)
{
    qsizetype start = 0;
    if (!value.isEmpty()
        && (value.front() == QLatin1Char('+') || value.front() == QLatin1Char('-')))
        start = 1;
    // Empty text and a lone sign hold no digits.
    if (start == value.size())
        return 0;
    // toLongLong would accept surrounding whitespace, so the characters are checked first: " 12"
    // gives 0.
    for (qsizetype i = start; i < value.size(); ++i) {
        if (value[i] < QLatin1Char('0') || value[i] > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 count = value.toLongLong(&ok);
    // Only the range can still fail here: "9223372036854775808" is one too large and gives 0,
    // while "-3" stays -3.
    return ok ? count : 0;
}

QStringList parseTags(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return {};
    QStringList tags;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value->toUtf8(), &error);
    // An empty array also takes this path and gives no tags. Text such as "a, b" does not parse,
    // and a JSON object is no array, so both are split at commas below.
    if (error.error == QJsonParseError::NoError && document.isArray()) {
        for (const QJsonValue& element : document.array()) {
            // A boolean reads as its description, 1 or 0, as every card's payload values do.
            const QString tag = element.isBool()
                ? (element.toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                : MessageJSONStringifier::stringify(element).trimmed();
            if (!tag.isEmpty())
                tags.append(tag);
        }
        return tags;
    }
    for (const QString& piece : value->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops only pieces of no length; in "a, ,b" the middle piece is a space
        // and goes after trimming.
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

TaskReportData parse(const ChatMessageDisplay& message)
{
    TaskReportData data;
    data.title = trimmedNonEmpty(metadataValue(message, QStringLiteral("title")))
                     .value_or(QStringLiteral("Sub-session Task"));
    data.status = parseTaskReportStatus(metadataValue(message, QStringLiteral("status")));
    data.roundCount = parseRoundCount(
        metadataValue(message, QStringLiteral("round_count")).value_or(QStringLiteral("0")));
    data.durationLabel = trimmedNonEmpty(metadataValue(message, QStringLiteral("duration")));
    data.summary = trimmedNonEmpty(metadataValue(message, QStringLiteral("summary")));
    // The body stands in for a missing or blank summary; if it is blank too, the summary stays
    // absent.
    if (!data.summary)
        data.summary = trimmedNonEmpty(message.body);
    data.tags = parseTags(metadataValue(message, QStringLiteral("tags")));
    data.sessionID = trimmedNonEmpty(metadataValue(message, QStringLiteral("session_id")));
    return data;
}

} // namespace TaskReportParser
