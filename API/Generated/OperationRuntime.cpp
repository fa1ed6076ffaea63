#include "OperationRuntime.h"

#include "API/Generated/ClientError.h"
#include "API/Generated/ContentTypeChoice.h"
#include "API/Generated/NetworkTransport.h"
#include "API/Generated/RequestSession.h"
#include "API/Generated/ResourceWriteQueue.h"
#include "API/Generated/AnswerParsing.h"
#include "Support/JsonHelpers.h"
#include "Support/VorixError.h"

#include <QHashFunctions>

namespace Vorix::OpenAPI {

struct OperationRuntime::State
{
    QUrl serverURL;
    Configuration configuration;
    std::shared_ptr<ClientTransport> transport;
    QList<std::shared_ptr<ClientMiddleware>> middlewares;
    std::optional<CancelToken> cancelToken;
};

Undocumented ReceivedResponse::undocumented() const
{
    return Undocumented { response.status, UndocumentedPayload { response.headerFields, body } };
}

size_t qHash(const UndocumentedPayload& value, size_t seed)
{
    return qHashMulti(seed, value.headerFields, value.body.get());
}

size_t qHash(const Undocumented& value, size_t seed)
{
    return qHashMulti(seed, value.statusCode, value.payload);
}

namespace {

using State = OperationRuntime::State;

// `turn`: a write's place in its resource's line, waited for right before the transport sends
// (after the middlewares, so the request carries the credential it had when it was asked for, and
// a write of a session that ended meanwhile is refused); a repeat of the same write (a retry with
// a fresh token) finds its turn already come. Held by the operation alone, so the turn ends with
// the reading of its answer, not with these frames.
QCoro::Task<TransportResponse> callNext(std::shared_ptr<const State> state, QString operationId,
    CancelToken cancel, qsizetype index, HttpRequest request, std::optional<QByteArray> body,
    QUrl baseURL, std::weak_ptr<ResourceWriteQueue::Turn> turn)
{
    const ClientError::Context context { operationId, request, body, baseURL, std::nullopt };
    if (index == state->middlewares.size()) {
        try {
            if (std::shared_ptr<ResourceWriteQueue::Turn> place = turn.lock();
                place && ResourceWriteQueue::mustWait(*place)) {
                // The write was asked for in the session its credential belongs to now; it goes
                // nowhere once that ended, even when a later session took the same credential.
                std::shared_ptr<RequestSession> session;
                if (const std::optional<QByteArray> authorization
                    = request.headerFields.value("Authorization"))
                    session = RequestSession::of(*authorization);
                QCoro::Task<void> waiting = ResourceWriteQueue::wait(std::move(place), cancel);
                co_await std::move(waiting);
                if (session && session->hasEnded())
                    throw CancelledError();
            }
            QCoro::Task<TransportResponse> sending = state->transport->send(
                std::move(request), std::move(body), std::move(baseURL), operationId, cancel);
            co_return co_await std::move(sending);
        } catch (...) {
            throw ClientError(
                context, QStringLiteral("Transport threw an error."), std::current_exception());
        }
    }
    const std::shared_ptr<ClientMiddleware> middleware = state->middlewares.at(index);
    // Not a coroutine itself: it hands its captures to callNext as parameters, so the frame never
    // refers into the lambda object.
    ClientMiddleware::Next next = [state, operationId, cancel, index, turn](HttpRequest nextRequest,
                                      std::optional<QByteArray> nextBody, QUrl nextBaseURL) {
        return callNext(state, operationId, cancel, index + 1, std::move(nextRequest),
            std::move(nextBody), std::move(nextBaseURL), turn);
    };
    try {
        QCoro::Task<TransportResponse> intercepting = middleware->intercept(
            std::move(request), std::move(body), std::move(baseURL), operationId, std::move(next));
        co_return co_await std::move(intercepting);
    } catch (const ClientError&) {
        throw;
    } catch (...) {
        throw ClientError(context,
            QStringLiteral("Middleware of type '%1' threw an error.").arg(middleware->typeName()),
            std::current_exception());
    }
}

int findResponse(const OperationDescriptor& operation, int status)
{
    for (size_t i = 0; i < operation.responses.size(); ++i) {
        if (operation.responses[i].status == status)
            return int(i);
    }
    return -1;
}

QCoro::Task<void> runOperation(std::shared_ptr<const State> state,
    const OperationDescriptor* operation, OperationRuntime::Build build,
    OperationRuntime::Read read)
{
    const QString operationId = QString::fromLatin1(operation->id);
    ClientError::Context context { operationId, std::nullopt, std::nullopt, state->serverURL,
        std::nullopt };
    RequestBuilder builder(*operation, state->configuration);
    try {
        build(builder);
    } catch (...) {
        throw ClientError(context, QStringLiteral("Unknown"), std::current_exception());
    }
    context.request = builder.request();
    context.requestBody = builder.body();

    const CancelToken cancel = state->cancelToken.value_or(CancelToken());
    // A write takes its place behind the earlier writes to its resource, of this client or the
    // raw one, as it is asked for; its turn ends once its answer has been read, or it failed or
    // was given up.
    std::shared_ptr<ResourceWriteQueue::Turn> turn;
    const QUrl target = NetworkTransport::requestURL(state->serverURL, builder.request().path);
    if (ResourceWriteQueue::isOrdered(builder.request().method, target))
        turn = ResourceWriteQueue::join(target);
    QCoro::Task<TransportResponse> sending = callNext(
        state, operationId, cancel, 0, builder.request(), builder.body(), state->serverURL, turn);
    TransportResponse answer = co_await std::move(sending);
    context.response = answer.response;

    ReceivedResponse received;
    received.response = answer.response;
    received.responseIndex = findResponse(*operation, answer.response.status);
    if (received.responseIndex < 0) {
        received.body = std::move(answer.body);
    } else {
        const ContentKind content = operation->responses[received.responseIndex].content;
        if (content != ContentKind::none) {
            const QString expected = mediaType(content);
            const std::optional<QByteArray> contentType
                = answer.response.headerFields.value("Content-Type");
            if (!chooseContentType(contentType, { expected })) {
                const auto error = RuntimeError::unexpectedContentType(
                    expected, QString::fromUtf8(contentType.value_or(QByteArray())));
                throw ClientError(context, error.description(), std::make_exception_ptr(error));
            }
            if (!answer.body) {
                const auto error = RuntimeError::missingRequiredResponseBody();
                throw ClientError(context, error.description(), std::make_exception_ptr(error));
            }
            if (content == ContentKind::json) {
                QByteArray bytes;
                try {
                    QCoro::Task<QByteArray> collecting = answer.body->collect();
                    bytes = co_await std::move(collecting);
                    turn.reset();
                } catch (...) {
                    throw ClientError(context, QStringLiteral("Transport threw an error."),
                        std::current_exception());
                }
                // Parsed and read into the operation's output off the GUI thread past a small
                // size, within the budget of decoded bytes, and the parsed document let go there:
                // only the output comes back. The bytes are gone before the value is read.
                struct Parsed
                {
                    QByteArray bytes;
                    QString error;
                    bool valid = false;
                    std::exception_ptr readFailure;
                };
                const qsizetype size = bytes.size();
                auto parsed = std::make_shared<Parsed>();
                parsed->bytes = std::exchange(bytes, {});
                // The output and `received` live in frames that wait for this work to end.
                const auto parseAndRead = [parsed, &received, &read] {
                    const QByteArray taken = std::exchange(parsed->bytes, {});
                    std::optional<QJsonValue> json = Json::parse(taken, &parsed->error);
                    if (!json)
                        return;
                    parsed->valid = true;
                    received.json = std::move(*json);
                    try {
                        read(received);
                    } catch (...) {
                        parsed->readFailure = std::current_exception();
                    }
                    received.json = QJsonValue();
                };
                try {
                    QCoro::Task<void> parsing = parseAnswer(size, parseAndRead, cancel);
                    co_await std::move(parsing);
                } catch (...) {
                    throw ClientError(context, QStringLiteral("Transport threw an error."),
                        std::current_exception());
                }
                if (!parsed->valid) {
                    const RuntimeError error(
                        QStringLiteral("The response body is not valid JSON: %1")
                            .arg(parsed->error));
                    throw ClientError(
                        context, QStringLiteral("Unknown"), std::make_exception_ptr(error));
                }
                if (parsed->readFailure) {
                    throw ClientError(context, QStringLiteral("Unknown"), parsed->readFailure);
                }
                co_return;
            } else {
                received.body = std::move(answer.body);
            }
        }
    }
    try {
        read(received);
    } catch (...) {
        throw ClientError(context, QStringLiteral("Unknown"), std::current_exception());
    }
}

} // namespace

OperationRuntime::OperationRuntime(QUrl serverURL, Configuration configuration,
    std::shared_ptr<ClientTransport> transport,
    QList<std::shared_ptr<ClientMiddleware>> middlewares)
    : m_state(std::make_shared<const State>(State { std::move(serverURL), configuration,
        std::move(transport), std::move(middlewares), std::nullopt }))
{
}

OperationRuntime::OperationRuntime(std::shared_ptr<const State> state)
    : m_state(std::move(state))
{
}

OperationRuntime OperationRuntime::withCancelToken(CancelToken token) const
{
    State copy = *m_state;
    copy.cancelToken = std::move(token);
    return OperationRuntime(std::make_shared<const State>(std::move(copy)));
}

const QUrl& OperationRuntime::serverURL() const { return m_state->serverURL; }

const Configuration& OperationRuntime::configuration() const { return m_state->configuration; }

QCoro::Task<void> OperationRuntime::send(
    const OperationDescriptor& operation, const Build& build, const Read& read) const
{
    // The frame keeps its own reference to the state, so the call outlives this object.
    return runOperation(m_state, &operation, build, read);
}

void throwUnexpectedResponseStatus(
    const char* expectedCase, const char* actualCase, const Undocumented* undocumented)
{
    QString response = QString::fromLatin1(actualCase);
    if (undocumented)
        response += QStringLiteral("(statusCode: %1)").arg(undocumented->statusCode);
    throw UnexpectedResponseStatusError(QString::fromLatin1(expectedCase), response);
}

} // namespace Vorix::OpenAPI
