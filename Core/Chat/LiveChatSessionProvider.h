#pragma once

#include "API/SessionsAPI.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatBackendProtocols.h"

// The session list, message pages and session changes over the backend: the generated client's
// session wrapper for creating, archiving, deleting, cancelling and restoring, the raw client for
// the list, the pages and the field changes.
class LiveChatSessionProvider : public ChatSessionProviding, public ChatSessionMutating
{
public:
    // Cancelling `lifetime` stops the list and page loads still running, with their requests.
    LiveChatSessionProvider(Vorix::SessionsAPI sessionsAPI, Vorix::VorixURLSessionAPI pager,
        Vorix::CancelToken lifetime = {});

    QCoro::Task<QList<ChatSessionSummary>> listSessions() override;
    QCoro::Task<Vorix::ChatMessagesPage> messagesPage(
        QString sessionID, qint64 pageSize, std::optional<QString> cursor) override;

    QCoro::Task<ChatSessionSummary> createSession() override;
    QCoro::Task<void> archiveSession(QString sessionID) override;
    QCoro::Task<void> deleteSession(QString sessionID) override;
    QCoro::Task<void> cancelSession(QString sessionID) override;
    QCoro::Task<void> restoreSession(QString sessionID) override;
    QCoro::Task<void> renameSession(QString sessionID, QString title) override;
    QCoro::Task<void> setColorLabel(
        QString sessionID, std::optional<SessionColorLabel> label) override;
    QCoro::Task<void> setEmoji(QString sessionID, std::optional<QString> emoji) override;

private:
    QCoro::Task<void> patch(QString sessionID, QString member, QJsonValue value);

    Vorix::SessionsAPI m_sessionsAPI;
    Vorix::VorixURLSessionAPI m_pager;
    Vorix::CancelToken m_lifetime;
};

// Spaces and tabs trimmed at both ends only (a line break stays); none when nothing is left.
std::optional<QString> normalizedSessionEmoji(const std::optional<QString>& emoji);
