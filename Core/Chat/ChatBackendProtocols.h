#pragma once

// The six capabilities through which the chat controller reaches a backend. The controller holds
// each as an optional service and never sees a concrete client: the application fills them with
// the backend clients, tests with fakes. Asynchronous calls fail by throwing; the two streams end
// normally, with an error, or quietly when their cancel token is cancelled.

#include "API/ChatMessagesPage.h"
#include "API/ChatSessionEvent.h"
#include "API/ChatStreamEvent.h"
#include "Core/Chat/ChatSessionSummary.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"
#include "Support/CancelToken.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace VorixAPI::Components::Schemas {
struct AgentMessageResponse;
}

using AgentMessageReply = VorixAPI::Components::Schemas::AgentMessageResponse;

class AgentMessaging
{
public:
    virtual ~AgentMessaging() = default;
    virtual QCoro::Task<AgentMessageReply> sendMessage(
        QString message, bool debugContext, QString requestID)
        = 0;
};

class MultimodalMessaging
{
public:
    virtual ~MultimodalMessaging() = default;
    virtual QCoro::Task<AgentMessageReply> sendMultimodalMessage(QString message,
        QList<ChatComposeAttachment> attachments, bool debugContext, QString requestID)
        = 0;
};

class AgentStreaming
{
public:
    virtual ~AgentStreaming() = default;
    virtual QCoro::AsyncGenerator<Vorix::ChatStreamEvent> streamMessage(QString message,
        QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID,
        bool debugContext, QString requestID, Vorix::CancelToken cancel)
        = 0;
};

class ChatSessionEventStreaming
{
public:
    virtual ~ChatSessionEventStreaming() = default;
    // `onAccepted` runs once the backend has accepted the stream (before any event).
    virtual QCoro::AsyncGenerator<Vorix::ChatSessionEvent> sessionEventStream(
        std::optional<QString> sessionID, Vorix::CancelToken cancel,
        std::function<void()> onAccepted)
        = 0;
};

class ChatSessionProviding
{
public:
    virtual ~ChatSessionProviding() = default;
    virtual QCoro::Task<QList<ChatSessionSummary>> listSessions() = 0;
    virtual QCoro::Task<Vorix::ChatMessagesPage> messagesPage(
        QString sessionID, qint64 pageSize, std::optional<QString> cursor)
        = 0;
};

class ChatSessionMutating
{
public:
    virtual ~ChatSessionMutating() = default;
    virtual QCoro::Task<ChatSessionSummary> createSession() = 0;
    virtual QCoro::Task<void> archiveSession(QString sessionID) = 0;
    virtual QCoro::Task<void> deleteSession(QString sessionID) = 0;
    virtual QCoro::Task<void> cancelSession(QString sessionID) = 0;
    virtual QCoro::Task<void> restoreSession(QString sessionID) = 0;
    virtual QCoro::Task<void> renameSession(QString sessionID, QString title) = 0;
    virtual QCoro::Task<void> setColorLabel(
        QString sessionID, std::optional<SessionColorLabel> label)
        = 0;
    virtual QCoro::Task<void> setEmoji(QString sessionID, std::optional<QString> emoji) = 0;
};
