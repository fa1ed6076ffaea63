#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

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

    bool operator==(const ToolGroupSummary&) const = default;
};

size_t qHash(const ToolCallEntry& entry, size_t seed = 0);
size_t qHash(const ToolResultEntry& entry, size_t seed = 0);
size_t qHash(const ToolGroupDetail& detail, size_t seed = 0);
size_t qHash(const ToolGroupSummary& summary, size_t seed = 0);
