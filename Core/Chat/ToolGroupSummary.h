#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// The JSON form of the records below (and of the card payloads beside them): one object whose keys
// are exactly the field names; an optional field is left out when absent, and a missing or null
// key reads as absent; every other key is required, with no default. Keys a reader does not know
// are passed over. Nothing in the application stores or sends these forms; they are the records'
// portable text. Readers throw VorixAPI::DecodingError (a Vorix::VorixError) naming the path to
// the first value that does not fit; writers throw VorixAPI::EncodingError for a time that is not
// valid.

// One tool call in a tool group.
struct ToolCallEntry
{
    // The message that carries the call.
    QString messageID;
    // Position of the call among that message's tool calls, from 0.
    qint64 index = 0;
    QString name;
    QString argsSummary;
    QString argsJSON;

    QJsonObject toJson() const;
    static ToolCallEntry fromJson(const QJsonValue& json);

    bool operator==(const ToolCallEntry&) const = default;
};

// One tool result in a tool group, its content cut to a readable length.
struct ToolResultEntry
{
    QString messageID;
    QString toolName;
    bool success = false;
    QString content;
    bool truncated = false;

    // Longer than this many UTF-16 code units is cut.
    static constexpr qsizetype maxContentLength = 500;

    // Content longer than maxContentLength code units becomes its first maxContentLength
    // characters followed by "...", and is marked truncated.
    static ToolResultEntry make(
        QString messageID, QString toolName, bool success, const QString& content);

    // `content` and `truncated` are read as written: reading never cuts again.
    QJsonObject toJson() const;
    static ToolResultEntry fromJson(const QJsonValue& json);

    bool operator==(const ToolResultEntry&) const = default;
};

// A call or a result row of an expanded tool group.
struct ToolGroupDetail
{
    std::variant<ToolCallEntry, ToolResultEntry> value;

    ToolGroupDetail() = default;
    ToolGroupDetail(ToolCallEntry entry)
        : value(std::move(entry))
    {
    }
    ToolGroupDetail(ToolResultEntry entry)
        : value(std::move(entry))
    {
    }

    const ToolCallEntry* asToolCall() const { return std::get_if<ToolCallEntry>(&value); }
    const ToolResultEntry* asToolResult() const { return std::get_if<ToolResultEntry>(&value); }

    // "call-<message>-<index>" or "result-<message>".
    QString id() const;

    // {"toolCall": {"_0": <entry>}} or {"toolResult": {"_0": <entry>}}. Reading an object without
    // exactly one key, that key one of the two, fails with "Invalid number of keys found,
    // expected one.".
    QJsonObject toJson() const;
    static ToolGroupDetail fromJson(const QJsonValue& json);

    bool operator==(const ToolGroupDetail&) const = default;
};

// The tool activity of a turn, shown as one expandable row; identified by `id`.
struct ToolGroupSummary
{
    QString id;
    QStringList toolNames;
    qint64 okCount = 0;
    qint64 errorCount = 0;
    QDateTime createdAt;
    QList<ToolGroupDetail> details;

    // "Tool activity" without names, else "1 tool call" or "<n> tool calls", in the current
    // language.
    QString headline() const;

    // `createdAt` is written in UTC with milliseconds ("2026-12-01T08:00:00.000Z") and read as any
    // RFC 3339 time with a zone, with or without a fraction; a time that is not valid cannot be
    // written.
    QJsonObject toJson() const;
    static ToolGroupSummary fromJson(const QJsonValue& json);

    bool operator==(const ToolGroupSummary&) const = default;
};

size_t qHash(const ToolCallEntry& entry, size_t seed = 0);
size_t qHash(const ToolResultEntry& entry, size_t seed = 0);
size_t qHash(const ToolGroupDetail& detail, size_t seed = 0);
size_t qHash(const ToolGroupSummary& summary, size_t seed = 0);
