#pragma once

#include "API/Generated/ClientInterface.h"
#include "API/Generated/Schemas.h"

#include <optional>

namespace Vorix {

// The chat session actions over the generated client: list, messages, create,
// archive, delete, cancel and restore. Failures are reported as AuthAPI reports
// them.
class SessionsAPI
{
public:
    explicit SessionsAPI(VorixAPI::Client client);

    QCoro::Task<VorixAPI::Components::Schemas::ChatSessionsListResponse> listSessions(
        qint64 limit) const;
    QCoro::Task<VorixAPI::Components::Schemas::ChatMessagesListResponse> getMessages(
        QString sessionId, qint64 limit) const;
    QCoro::Task<VorixAPI::Components::Schemas::ChatSessionResponse> createSession(
        std::optional<QString> sessionType = std::nullopt) const;
    QCoro::Task<void> archiveSession(QString sessionId) const;
    QCoro::Task<void> deleteSession(QString sessionId) const;
    QCoro::Task<void> cancelSession(QString sessionId) const;
    QCoro::Task<void> restoreSession(QString sessionId) const;

private:
    VorixAPI::Client m_client;
};

} // namespace Vorix
