#pragma once

#include "Core/Chat/ModelSelectionState.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

struct RawChatSession;
struct RawChatSessionSummary;

namespace VorixAPI::Components::Schemas {
struct ChatSessionResponse;
}

// A session's colour label in the sidebar.
enum class SessionColorLabel { red, orange, yellow, green, blue, purple, gray };

QString toRaw(SessionColorLabel label);
// Exactly one of the raw texts; this is also the JSON decoding (a single string).
std::optional<SessionColorLabel> sessionColorLabelFromRaw(QStringView raw);
QList<SessionColorLabel> allSessionColorLabels();
QJsonValue toJson(SessionColorLabel label);
std::optional<SessionColorLabel> sessionColorLabelFromJson(const QJsonValue& value);
// Lenient reading of a backend text: spaces and tabs trimmed, lower-cased, then matched exactly.
std::optional<SessionColorLabel> parseSessionColorLabel(const std::optional<QString>& text);

// One session as the sidebar and the session list show it; identified by `id`.
struct ChatSessionSummary
{
    QString id;
    std::optional<QString> title;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastActiveAt;
    qint64 messageCount = 0;
    qint64 roundCount = 0;
    // "main", "topic", "cron", "agent_task" and others.
    std::optional<QString> type;
    // "active", "archived" and others.
    std::optional<QString> status;
    std::optional<SessionColorLabel> colorLabel;
    std::optional<QString> emoji;
    // Set while a run of the session is in progress.
    std::optional<QDateTime> runningSince;
    qint64 activityCount = 0;

    static ChatSessionSummary fromRawSession(const RawChatSession& session);
    // The row a session lifecycle event carries; it has no colour label or emoji.
    static ChatSessionSummary fromRawSummary(const RawChatSessionSummary& summary);
    // The session a creation returned: counts default to 0; title, dates of activity, colour,
    // emoji and tags are not carried.
    static ChatSessionSummary fromSessionResponse(
        const VorixAPI::Components::Schemas::ChatSessionResponse& response);

    bool isAgentSession() const;
    SidebarSessionTab sidebarTab() const;
    bool isMainSession() const;
    bool isArchived() const;
    bool isRunning() const { return runningSince.has_value(); }
    QDateTime lastActivityAt() const { return lastActiveAt.value_or(updatedAt); }
    // The trimmed title, else a localised fallback by type and round count.
    QString displayTitle() const;

    bool operator==(const ChatSessionSummary&) const = default;
};
