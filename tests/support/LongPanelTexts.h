#pragma once

// Header only: the shell tests and the module tests share it.

#include "support/TestBackend.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTextBoundaryFinder>

namespace VorixTest {

// A word a line cannot break by the rules of the language, as a user pins or an agent writes it:
// a commit hash, a token, an encoded blob. `size` characters of lowercase hexadecimal, or of the
// letters and digits base64 uses.
inline QString unbrokenWord(qsizetype size, bool base64 = false)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
    QByteArray word = base64 ? bytes.toBase64() : bytes.toHex();
    if (base64)
        word.replace('+', "").replace('/', "").replace('=', "");
    return QString::fromLatin1(word.left(size));
}

// Whether a line may break inside `text` (Unicode line breaking, as Qt wraps text).
inline bool hasBreakOpportunity(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        if (at < text.size())
            return true;
    return false;
}

struct LongWord
{
    const char* name;
    QString text;
};

// The words of a hash, a token and a blob pinned or written in the panel's texts, and an address
// (which breaks only at its slashes and punctuation).
inline QList<LongWord> longWords()
{
    return {
        { "hash40", unbrokenWord(40) },
        { "token120", unbrokenWord(120, true) },
        { "hex300", unbrokenWord(300) },
        { "base64_300", unbrokenWord(300, true) },
        { "url",
            QStringLiteral("https://builds.example.com/staging/caches/2026-12-01/compare?left=prod&"
                           "right=staging&owner=release-team&show=differences-only") },
    };
}

// Every read of the right panel that brings a text from the backend or the user answered with
// `text` in each such place: working-memory notes and tasks, cron jobs, the heartbeat's reason,
// attention items, skills, tools and devices, MCP servers and vault credentials.
inline void serveLongPanelTexts(TestBackend& backend, const QString& text)
{
    const auto json = [](const QJsonObject& object) {
        return BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    backend.route("GET", "/api/agent/working-memory",
        json({ { "items",
            QJsonArray { QJsonObject { { "id", "n1" }, { "content", text },
                             { "pinned_at", "2026-01-01T00:00:00Z" } },
                QJsonObject { { "id", "t1" }, { "content", text }, { "kind", "task" },
                    { "pinned_at", "2026-01-01T00:00:00Z" },
                    { "metadata",
                        QJsonObject { { "type", "task" }, { "title", text },
                            { "status", "active" } } } } } } }));
    backend.route("GET", "/api/cron/jobs",
        json({ { "items",
            QJsonArray { QJsonObject { { "job_id", "j1" }, { "name", text }, { "prompt", text },
                { "enabled", true }, { "interval_seconds", 3600 } } } } }));
    backend.route(
        "GET", "/api/heartbeat/summary", json({ { "status", "needs_review" }, { "message", text } }));
    backend.route("GET", "/api/attention/feed",
        json({ { "items",
                   QJsonArray { QJsonObject { { "feed_id", "f1" }, { "source_id", "s1" },
                       { "title", text }, { "interaction_type", "confirm" } } } },
            { "pending_count", 1 } }));
    backend.route("GET", "/api/agent/skills",
        json({ { "skills",
            QJsonArray { QJsonObject { { "name", text }, { "description", text },
                { "instructions", text }, { "enabled", true }, { "priority", 1 } } } } }));
    backend.route("GET", "/api/devices/tools-summary",
        json({ { "server_tools", QJsonArray { QJsonObject { { "name", text } } } },
            { "device_tools",
                QJsonArray { QJsonObject { { "name", text }, { "device_id", "d1" } } } },
            { "devices",
                QJsonArray { QJsonObject { { "device_id", "d1" }, { "device_name", text },
                    { "ws_connected", true } } } } }));
    backend.route("GET", "/api/tool-providers/mcp/servers",
        json({ { "servers",
            QJsonArray { QJsonObject { { "server_id", "files" }, { "display_name", text },
                { "transport", "stdio" }, { "command_or_url", text }, { "notes", text },
                { "enabled", true },
                { "live_state",
                    QJsonObject { { "state", "connected" }, { "tool_count", 3 } } } } } } }));
    backend.route("GET", "/api/vault/credentials",
        BackendReply::json(QJsonDocument(QJsonArray { QJsonObject { { "id", "c1" },
                                             { "service", text }, { "username", text },
                                             { "notes", text } } })
                               .toJson(QJsonDocument::Compact)));
}

} // namespace VorixTest
