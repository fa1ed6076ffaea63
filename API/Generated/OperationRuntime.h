#pragma once

#include "API/Generated/ClientMiddleware.h"
#include "API/Generated/ClientTransport.h"
#include "API/Generated/OperationDescriptor.h"
#include "API/Generated/RequestBuilder.h"

#include <QJsonValue>

#include <functional>
#include <memory>

namespace Vorix::OpenAPI {

// The header fields and the unread body of an answer that no documented case matched. The body
// compares by identity: two payloads are equal only when they hold the same body object.
struct UndocumentedPayload
{
    HttpFields headerFields;
    std::shared_ptr<HttpBody> body;

    bool operator==(const UndocumentedPayload& other) const = default;
};

// The `undocumented` case of every operation's output.
struct Undocumented
{
    qint64 statusCode = 0;
    UndocumentedPayload payload;

    bool operator==(const Undocumented& other) const = default;
};

// Agree with ==: the body by its address, the header fields by value.
size_t qHash(const UndocumentedPayload& value, size_t seed = 0);
size_t qHash(const Undocumented& value, size_t seed = 0);

// An answer as the runtime hands it to an operation's response reader: which documented
// response it is (-1: undocumented) and, for a JSON response, the parsed body; for a text
// response, the unread body.
struct ReceivedResponse
{
    int responseIndex = -1;
    HttpResponse response;
    QJsonValue json;
    std::shared_ptr<HttpBody> body;

    Undocumented undocumented() const;
};

// The runtime's generic client: the server URL, the request-body configuration, the transport and
// the middlewares, fixed at construction. A cheap value; copies share the transport and the
// middlewares. Used on the GUI thread.
//
// One call: the operation's request builder fills a RequestBuilder, the request passes the
// middlewares in order (the first sees the request first and the response last) and the
// transport, the answer's status is looked up among the documented responses, the content type
// is checked from the head alone (so a stream answered under the wrong type is never waited for),
// a JSON body is collected and parsed, and the operation's reader turns it into its output.
// Every failure is thrown as a ClientError naming the operation.
class OperationRuntime
{
public:
    using Build = std::function<void(RequestBuilder& request)>;
    using Read = std::function<void(const ReceivedResponse& response)>;

    OperationRuntime(QUrl serverURL, Configuration configuration,
        std::shared_ptr<ClientTransport> transport,
        QList<std::shared_ptr<ClientMiddleware>> middlewares);

    // A copy whose calls end with CancelledError (inside a ClientError) once `token` fires.
    OperationRuntime withCancelToken(CancelToken token) const;

    const QUrl& serverURL() const;
    const Configuration& configuration() const;

    // `build` and `read` are called at most once each, before the returned task completes.
    // Takes its functions by reference and copies them: a caller passes named objects, never
    // temporaries, because g++ 12 may destroy a temporary of a co_await expression twice when the
    // awaited call throws.
    QCoro::Task<void> send(
        const OperationDescriptor& operation, const Build& build, const Read& read) const;

    struct State;

private:
    explicit OperationRuntime(std::shared_ptr<const State> state);
    std::shared_ptr<const State> m_state;
};

// Thrown by output case getters. `actualCase` names the case the output holds.
[[noreturn]] void throwUnexpectedResponseStatus(
    const char* expectedCase, const char* actualCase, const Undocumented* undocumented = nullptr);

} // namespace Vorix::OpenAPI
