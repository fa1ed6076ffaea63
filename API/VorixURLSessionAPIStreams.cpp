// The two event streams of VorixURLSessionAPI.
#include "VorixURLSessionAPI.h"

#include "API/ChatSessionEventParser.h"
#include "API/ChatStreamParser.h"
#include "API/EventStreamConnection.h"
#include "API/ServerSentEventLineSplitter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace Vorix {

namespace {

// Both generators own their connection: dropping the generator destroys it, which aborts the
// request. Events are parsed as their lines complete and handed out in line order.
QCoro::AsyncGenerator<ChatStreamEvent> messageStreamEvents(
    std::unique_ptr<EventStreamConnection> connection)
{
    ServerSentEventLineSplitter splitter;
    bool done = false;
    while (!done) {
        const std::optional<QByteArray> chunk = co_await connection->next();
        if (chunk)
            splitter.append(*chunk);
        else
            splitter.finish();
        // Each event goes out as soon as its line is parsed: a chunk of megabytes is parsed as it
        // is consumed, at the consumer's pace.
        while (const auto line = splitter.nextLine()) {
            std::optional<ChatStreamEvent> event = ChatStreamParser::parseLine(*line);
            if (!event)
                continue;
            done = event->type == QLatin1String("done");
            co_yield *event;
            if (done)
                break;
        }
        if (!chunk)
            break;
    }
    // After "done" the rest of the body is not read; the connection is released now.
    connection->stop();
}

QCoro::AsyncGenerator<ChatSessionEvent> sessionEvents(
    std::unique_ptr<EventStreamConnection> connection, RawJsonReading::Clock clock)
{
    ServerSentEventLineSplitter splitter;
    QList<ChatSessionEvent> ready;
    while (true) {
        const std::optional<QByteArray> chunk = co_await connection->next();
        if (chunk)
            splitter.append(*chunk);
        else
            splitter.finish();
        while (const auto line = splitter.nextLine()) {
            if (auto event = ChatSessionEventParser::parseLine(*line, clock))
                ready.append(std::move(*event));
        }
        for (ChatSessionEvent& event : ready)
            co_yield event;
        ready.clear();
        if (!chunk)
            break;
    }
}

} // namespace

QCoro::AsyncGenerator<ChatStreamEvent> VorixURLSessionAPI::streamMessage(QString message,
    QList<MultimodalPart> parts, std::optional<QString> sessionID, bool debugContext,
    std::optional<QString> requestID, CancelToken cancel) const
{
    QJsonObject body {
        { QStringLiteral("message"), message },
        { QStringLiteral("debug_context"), debugContext },
    };
    if (!parts.isEmpty())
        body.insert(QStringLiteral("parts"), multimodalPartsToJson(parts));
    // Sent untrimmed, but only when it holds more than white space.
    if (sessionID && !sessionID->trimmed().isEmpty())
        body.insert(QStringLiteral("session_id"), *sessionID);
    if (requestID && !requestID->isEmpty())
        body.insert(QStringLiteral("request_id"), *requestID);

    EventStreamConnection::Request request { QStringLiteral("/api/agent/message-stream"), {},
        "POST", QJsonDocument(body).toJson(QJsonDocument::Compact) };
    return messageStreamEvents(
        std::make_unique<EventStreamConnection>(*this, std::move(request), std::move(cancel)));
}

QCoro::AsyncGenerator<ChatSessionEvent> VorixURLSessionAPI::streamChatSessionEvents(
    std::optional<QString> sessionID, CancelToken cancel, std::function<void()> onAccepted) const
{
    QueryItems query;
    if (sessionID && !sessionID->isEmpty())
        query.append({ QStringLiteral("session_id"), *sessionID });
    EventStreamConnection::Request request { QStringLiteral("/api/agent/sessions/events/stream"),
        std::move(query), "GET", std::nullopt };
    auto connection
        = std::make_unique<EventStreamConnection>(*this, std::move(request), std::move(cancel));
    connection->setOnAccepted(std::move(onAccepted));
    return sessionEvents(std::move(connection), m_clock);
}

} // namespace Vorix
