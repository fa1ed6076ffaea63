#pragma once

#include "API/AgentAPI.h"
#include "API/MultimodalPart.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatBackendProtocols.h"

// The raw backend client as the chat's message sends and its two event streams.
class URLSessionChatBackend : public MultimodalMessaging,
                              public AgentStreaming,
                              public ChatSessionEventStreaming
{
public:
    explicit URLSessionChatBackend(Vorix::VorixURLSessionAPI client);

    QCoro::Task<AgentMessageReply> sendMultimodalMessage(QString message,
        QList<ChatComposeAttachment> attachments, bool debugContext, QString requestID) override;
    QCoro::AsyncGenerator<Vorix::ChatStreamEvent> streamMessage(QString message,
        QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID,
        bool debugContext, QString requestID, Vorix::CancelToken cancel) override;
    QCoro::AsyncGenerator<Vorix::ChatSessionEvent> sessionEventStream(
        std::optional<QString> sessionID, Vorix::CancelToken cancel,
        std::function<void()> onAccepted) override;

    // The parts of a request: the trimmed text (when not empty), then one image per attachment.
    static QList<Vorix::MultimodalPart> multimodalParts(
        const QString& message, const QList<ChatComposeAttachment>& attachments);

private:
    Vorix::VorixURLSessionAPI m_client;
};

// The plain agent message over the generated client; the request id is not sent.
class AgentAPIMessaging : public AgentMessaging
{
public:
    explicit AgentAPIMessaging(Vorix::AgentAPI api);
    QCoro::Task<AgentMessageReply> sendMessage(
        QString message, bool debugContext, QString requestID) override;

private:
    Vorix::AgentAPI m_api;
};
