#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The backend's outcome for one server of an imported `mcpServers` document. Identity:
// `inputName`, the server's key in the document.
struct MCPImportResult
{
    QString inputName;
    std::optional<QString> serverID;
    QString status;
    std::optional<QString> code;
    std::optional<QString> message;
    bool replaced = false;

    // Never fails: missing members take their defaults ("?" as name, "failed" as status).
    static MCPImportResult fromJSONObject(const QJsonObject& object);

    bool operator==(const MCPImportResult&) const = default;
};

// The outcome of one import request: how many servers took each outcome, and each server's
// result in the backend's order.
struct MCPImportSummary
{
    qint64 imported = 0;
    qint64 skipped = 0;
    qint64 failed = 0;
    QList<MCPImportResult> results;

    // Reads the import reply: counts that are not JSON integers count 0, and a "results" member
    // that is not an array of objects gives no results.
    static MCPImportSummary fromReply(const QJsonObject& reply);

    bool operator==(const MCPImportSummary&) const = default;
};
