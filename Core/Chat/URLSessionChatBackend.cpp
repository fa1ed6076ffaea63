/*
 * Passes the chat's sends and streams on to the API clients it holds, turning text and attachments
 * into request parts on the way. The sends are coroutines that await a client copy of their own,
 * while the streams hand back the client's generator directly.
 */
#include "URLSessionChatBackend.h"

#include "API/Generated/Schemas.h"

URLSessionChatBackend::URLSessionChatBackend(Vorix::VorixURLSessionAPI client)
    : m_client(std::move(client))
{
}

QList<Vorix::MultimodalPart> URLSessionChatBackend::multimodalParts(
    const QString& message, const QList<ChatComposeAttachment>& attachments)
{
    QList<Vorix::MultimodalPart> parts;
    // Only the text part is trimmed; the callers pass the message itself on as it came. A message
    // of nothing but spaces with two images gives two parts, both images.
    const QString text = message.trimmed();
    if (!text.isEmpty())
        parts.append(Vorix::MultimodalPart::textPart(text));
    for (const ChatComposeAttachment& attachment : attachments)
        parts.append(Vorix::MultimodalPart::imageURLPart(attachment.imageDataURL));
    return parts;
}

QCoro::Task<AgentMessageReply> URLSessionChatBackend::sendMultimodalMessage(
    QString message, QList<ChatComposeAttachment> attachments, bool debugContext, QString requestID)
{
    // The copy lives in the coroutine's frame, so the call does not reach through `this` after a
    // suspension, even if the backend is destroyed while the reply is pending.
    const Vorix::VorixURLSessionAPI client = m_client;
    co_return co_await client.sendMessageMultimodal(
        message, multimodalParts(message, attachments), debugContext, requestID);
}

QCoro::AsyncGenerator<Vorix::ChatStreamEvent> URLSessionChatBackend::streamMessage(QString message,
    QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID, bool debugContext,
    QString requestID, Vorix::CancelToken cancel)
{
    // Without images the request carries no parts at all, not even the text.
    const QList<Vorix::MultimodalPart> parts = attachments.isEmpty()
        ? QList<Vorix::MultimodalPart> {}
        : multimodalParts(message, attachments);
    return m_client.streamMessage(message, parts, sessionID, debugContext, requestID, cancel);
}

QCoro::AsyncGenerator<Vorix::ChatSessionEvent> URLSessionChatBackend::sessionEventStream(
    std::optional<QString> sessionID, Vorix::CancelToken cancel, std::function<void()> onAccepted)
{
    return m_client.streamChatSessionEvents(sessionID, cancel, std::move(onAccepted));
}

AgentAPIMessaging::AgentAPIMessaging(Vorix::AgentAPI api)
    : m_api(std::move(api))
{
}

QCoro::Task<AgentMessageReply> AgentAPIMessaging::sendMessage(
    QString message, bool debugContext, QString)
{
    // Held by the frame for as long as the reply is awaited, as in sendMultimodalMessage.
    const Vorix::AgentAPI api = m_api;
    co_return co_await api.sendMessage(message, debugContext);
}
