/*
 * Checks how OperationRuntime builds a request, sorts the answer and wraps failures, without a
 * network. A FakeTransport plays scripted answers and records what was sent, while call() passes a
 * reader that copies what it is given into an Outcome. Where it matters whether a body was
 * touched, a CountingBody takes its place and its read count is compared with 0. Failures are
 * expected as a ClientError, which callFailure() catches and returns.
 */
#include "Await.h"
#include "FakeTransport.h"

#include "API/BearerAuthMiddleware.h"
#include "API/Generated/ClientError.h"
#include "API/Generated/OperationRuntime.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace Vorix::OpenAPI;

namespace {

// The position in the array is what responseIndex reports, so a 200 is index 0 here. A status that
// is not listed gives -1.
constexpr ResponseDescriptor okOr422[] = { { 200, ContentKind::json }, { 422, ContentKind::json } };
// Leaving out 200 is deliberate use of the table: for createOperation even a 200 counts as
// undocumented.
constexpr ResponseDescriptor createdOnly[] = { { 201, ContentKind::json } };
constexpr ResponseDescriptor noContent[] = { { 204, ContentKind::none } };
constexpr ResponseDescriptor htmlOk[] = { { 200, ContentKind::html } };

// The id is more than a label: it is passed to the transport and quoted in the error text, and the
// tests compare both word for word.
const OperationDescriptor countOperation { "count_sessions_api_agent_sessions_count_get", "GET",
    "/api/agent/sessions/count", okOr422 };
const OperationDescriptor createOperation { "create_session_api_agent_sessions_post", "POST",
    "/api/agent/sessions", createdOnly };
const OperationDescriptor deleteOperation { "delete_skill", "DELETE", "/api/agent/skills/{}",
    noContent };
const OperationDescriptor htmlOperation { "explorer", "GET", "/api/dev/graph/explorer", htmlOk };

// responseIndex starts at -2 because -1 already means an undocumented status; a -2 left after the
// call shows that the reader never ran.
struct Outcome
{
    int responseIndex = -2;
    QJsonValue json;
    Undocumented undocumented;
    std::shared_ptr<HttpBody> body;
};

// Runs one call the way a generated Client method does and reports what the reader saw.
Outcome call(const OperationRuntime& runtime, const OperationDescriptor& operation,
    std::function<void(RequestBuilder&)> build = {})
{
    Outcome outcome;
    GeneratedClientTest::await(runtime.send(
        operation,
        [&](RequestBuilder& request) {
            // An empty std::function throws when called, so operations without parameters skip
            // this step.
            if (build)
                build(request);
            request.setAccept(defaultAccept({ AcceptableContentType::json() }));
        },
        [&](const ReceivedResponse& response) {
            outcome.responseIndex = response.responseIndex;
            outcome.json = response.json;
            outcome.undocumented = response.undocumented();
            outcome.body = response.body;
            // Imitates a decoder that misses a required key: {"other": 1} is valid JSON but has no
            // count, so the reader itself throws. The check is limited to countOperation because
            // the other operations answer with objects that have no such key.
            if (response.responseIndex == 0 && response.json.isObject()
                && !response.json.toObject().contains(QStringLiteral("count"))
                && &operation == &countOperation)
                throw VorixError(QStringLiteral("keyNotFound: count"));
        }));
    return outcome;
}

// Returns the error by value so that a test can go on examining it after the catch. An exception
// of another type is not caught and fails the test by itself.
ClientError callFailure(const OperationRuntime& runtime, const OperationDescriptor& operation)
{
    try {
        call(runtime, operation);
    } catch (const ClientError& error) {
        return error;
    }
    // ADD_FAILURE() marks the test as failed but does not leave the function, so something must
    // still be returned; the empty ClientError serves that need.
    ADD_FAILURE() << "the call did not throw a ClientError";
    return ClientError({}, {}, {});
}

// The runtime and the test share one transport, which is how a test can script answers and read
// what was sent. Members are initialised in the order of declaration, so transport must stay above
// runtime.
struct Fixture
{
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    OperationRuntime runtime { QUrl(QStringLiteral("https://example.test/base")), Configuration(),
        transport, {} };
};

} // namespace

TEST(OperationRuntime, SendsTheBuiltRequestBelowTheServerURL)
{
    Fixture f;
    f.transport->setAnswers({ FakeTransport::json(200, R"({"count": 3})") });
    const Outcome outcome = call(f.runtime, countOperation);
    ASSERT_EQ(f.transport->sent().size(), 1);
    const auto& sent = f.transport->sent().first();
    EXPECT_EQ(sent.request.method, "GET");
    // The path does not include /base: the runtime hands the server URL over separately, and
    // joining the two is left to the transport.
    EXPECT_EQ(sent.request.path, "/api/agent/sessions/count");
    // The whole header list is compared, so an extra field, such as a Content-Type on this request
    // without a body, would fail the test.
    EXPECT_EQ(sent.request.headerFields, HttpFields({ { "Accept", "application/json" } }));
    EXPECT_FALSE(sent.body.has_value());
    EXPECT_EQ(sent.baseURL, QUrl(QStringLiteral("https://example.test/base")));
    EXPECT_EQ(sent.operationId, QStringLiteral("count_sessions_api_agent_sessions_count_get"));
    EXPECT_EQ(outcome.responseIndex, 0);
    EXPECT_EQ(outcome.json.toObject().value(QStringLiteral("count")).toInt(), 3);
}

TEST(OperationRuntime, AcceptsJsonUnderAnyCompatibleContentType)
{
    for (const QByteArray& type : { QByteArray(), QByteArray("*/*"),
             QByteArray("application/json; charset=utf-8"), QByteArray("APPLICATION/JSON") }) {
        Fixture f;
        f.transport->setAnswers({ FakeTransport::json(200, R"({"count": 1})", type) });
        EXPECT_EQ(call(f.runtime, countOperation).responseIndex, 0) << type.toStdString();
    }
}

TEST(OperationRuntime, RefusesAnotherContentTypeWithoutReadingTheBody)
{
    // Only application/json is JSON: other application types (problem reports, JSON sequences,
    // bytes, XML) are refused like any other type, even when the body would parse.
    for (const QByteArray& type : { QByteArray("text/event-stream"),
             QByteArray("application/octet-stream"), QByteArray("application/xml"),
             QByteArray("application/problem+json"), QByteArray("application/json-seq"),
             QByteArray("application/x-ndjson"), QByteArray("text/json") }) {
        SCOPED_TRACE(type.toStdString());
        Fixture f;
        auto answer = FakeTransport::json(200, {}, type);
        // The body is valid JSON with the expected key, so a failure can only come from the type.
        // The counter then shows that the refusal came before any read.
        auto body = std::make_shared<CountingBody>(R"({"count": 1})");
        answer.body = body;
        f.transport->setAnswers({ answer });
        const ClientError error = callFailure(f.runtime, countOperation);
        const QString cause = QStringLiteral("Unexpected content type, expected: application/json, "
                                             "received: ")
            + QString::fromLatin1(type);
        EXPECT_EQ(error.causeDescription().toStdString(), cause.toStdString());
        EXPECT_EQ(body->reads, 0);
        // The cause appears twice because the underlying error describes itself with the same
        // text. That text has no full stop of its own, so the sentence adds one.
        EXPECT_EQ(error.description().toStdString(),
            (QStringLiteral("Client encountered an error invoking the operation "
                            "\"count_sessions_api_agent_sessions_count_get\", caused by \"")
                + cause + QStringLiteral("\", underlying error: ") + cause + u'.')
                .toStdString());
    }
}

TEST(OperationRuntime, BodyFailuresAreThrown)
{
    // An empty body, broken JSON and a reader that throws all end as "Unknown". A null body is a
    // different case from an empty one and has its own cause; its header says JSON, so it gets
    // past the type check first.
    const struct
    {
        FakeTransport::Answer answer;
        QString cause;
    } cases[] = {
        { FakeTransport::json(200, ""), QStringLiteral("Unknown") },
        { FakeTransport::json(200, "{not json"), QStringLiteral("Unknown") },
        { FakeTransport::json(200, R"({"other": 1})"), QStringLiteral("Unknown") },
        { FakeTransport::Answer { 200, { { "Content-Type", "application/json" } }, nullptr, {} },
            QStringLiteral("Missing required response body") },
    };
    for (const auto& c : cases) {
        Fixture f;
        f.transport->setAnswers({ c.answer });
        EXPECT_EQ(callFailure(f.runtime, countOperation).causeDescription(), c.cause);
    }
}

TEST(OperationRuntime, UndocumentedStatusesAreValuesWithTheUnreadBody)
{
    // All five statuses are missing from createdOnly, 200 included. The text/html type is not
    // refused here, since the type check applies to documented statuses.
    for (int status : { 200, 401, 404, 422, 500 }) {
        Fixture f;
        auto answer = FakeTransport::json(status, {}, "text/html");
        auto body = std::make_shared<CountingBody>("<html>");
        answer.body = body;
        f.transport->setAnswers({ answer });
        const Outcome outcome = call(f.runtime, createOperation);
        EXPECT_EQ(outcome.responseIndex, -1);
        EXPECT_EQ(outcome.undocumented.statusCode, status);
        EXPECT_EQ(outcome.undocumented.payload.headerFields.value("content-type"), "text/html");
        // Compares pointers, so the reader must receive the very body that the transport supplied
        // and not a copy of its content.
        EXPECT_EQ(outcome.undocumented.payload.body, body);
        EXPECT_EQ(body->reads, 0);
    }
    // The counterpart: the documented 201 goes through the same operation and is reported as index
    // 0.
    Fixture f;
    f.transport->setAnswers({ FakeTransport::json(201, R"({"id": "s1"})") });
    EXPECT_EQ(call(f.runtime, createOperation).responseIndex, 0);
}

TEST(OperationRuntime, UndocumentedBodiesCompareByIdentity)
{
    // Two separate bodies with the same bytes. Values that share one body are equal, while equal
    // bytes in another body are not, even with the same status and headers.
    const auto a = HttpBody::fromBytes("same");
    const auto b = HttpBody::fromBytes("same");
    const HttpFields fields { { "X", "1" } };
    EXPECT_EQ((Undocumented { 404, { fields, a } }), (Undocumented { 404, { fields, a } }));
    EXPECT_NE((Undocumented { 404, { fields, a } }), (Undocumented { 404, { fields, b } }));
}

TEST(OperationRuntime, NoContentAndTextResponses)
{
    Fixture f;
    // Both the text/html type and the body are wrong for a 204, yet the call succeeds, because
    // ContentKind::none neither checks the type nor reads the body.
    auto answer = FakeTransport::json(204, "ignored", "text/html");
    auto body = std::make_shared<CountingBody>("ignored");
    answer.body = body;
    f.transport->setAnswers({ answer });
    EXPECT_EQ(call(f.runtime, deleteOperation,
                  [](RequestBuilder& r) { r.addPathParameter(QStringLiteral("my skill")); })
                  .responseIndex,
        0);
    // The space in the parameter must be encoded as %20 in the path.
    EXPECT_EQ(f.transport->sent().first().request.path, "/api/agent/skills/my%20skill");
    EXPECT_EQ(body->reads, 0);

    Fixture g;
    auto html = FakeTransport::json(200, {}, "text/html; charset=utf-8");
    auto page = std::make_shared<CountingBody>("<html></html>");
    html.body = page;
    g.transport->setAnswers({ html });
    const Outcome outcome = call(g.runtime, htmlOperation);
    // Unlike JSON, which is parsed before the reader runs, an HTML body is handed on unread, and
    // reading it is up to the caller. The charset parameter does not disturb the match.
    EXPECT_EQ(outcome.body, page);
    EXPECT_EQ(page->reads, 0);
}

TEST(OperationRuntime, BuildFailuresSendNothing)
{
    Fixture f;
    // A segment of ".." is refused while the request is built: URL resolution would drop it along
    // with the segment before it, turning /api/agent/skills/.. into /api/agent/.
    const auto run = [&] {
        call(f.runtime, deleteOperation,
            [](RequestBuilder& r) { r.addPathParameter(QStringLiteral("..")); });
    };
    try {
        run();
        FAIL() << "expected a ClientError";
    } catch (const ClientError& error) {
        EXPECT_EQ(error.causeDescription(), QStringLiteral("Unknown"));
        // The build did not finish, so the error has no request to show. Compare the transport
        // failure in the next test, where the request is present.
        EXPECT_FALSE(error.context().request.has_value());
    }
    EXPECT_TRUE(f.transport->sent().isEmpty());
}

TEST(OperationRuntime, TransportAndMiddlewareFailuresNameTheirCause)
{
    Fixture f;
    FakeTransport::Answer down;
    // The answer carries an exception in place of a response, and the fake transport raises it
    // when the call arrives.
    down.failure = std::make_exception_ptr(NetworkError(
        NetworkError::Code::cannotConnectToHost, QStringLiteral("Connection refused")));
    f.transport->setAnswers({ down });
    const ClientError transportError = callFailure(f.runtime, countOperation);
    EXPECT_EQ(transportError.causeDescription(), QStringLiteral("Transport threw an error."));
    EXPECT_EQ(transportError.underlyingDescription(), QStringLiteral("Connection refused"));
    EXPECT_FALSE(transportError.shouldSurfaceToUser());
    EXPECT_TRUE(transportError.context().request.has_value());

    auto transport = std::make_shared<FakeTransport>();
    auto failingRefresh = std::make_shared<BearerAuthMiddleware>(
        []() -> QCoro::Task<std::optional<QString>> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception then comes out when the task is awaited, not when the lambda is
            // called.
            throw VorixError(QStringLiteral("keychain locked."));
            co_return std::nullopt;
        },
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    OperationRuntime runtime(
        QUrl(QStringLiteral("https://example.test")), {}, transport, { failingRefresh });
    const ClientError middlewareError = callFailure(runtime, countOperation);
    EXPECT_EQ(middlewareError.causeDescription(),
        QStringLiteral("Middleware of type 'BearerAuthMiddleware' threw an error."));
    EXPECT_EQ(middlewareError.underlyingDescription(), QStringLiteral("keychain locked."));
    // The sentence ends with the underlying description's own full stop, not a second one.
    EXPECT_EQ(middlewareError.description().toStdString(),
        "Client encountered an error invoking the operation "
        "\"count_sessions_api_agent_sessions_count_get\", caused by \"Middleware of type "
        "'BearerAuthMiddleware' threw an error.\", underlying error: keychain locked.");
    // "Connection refused" has no full stop of its own, so here one is added.
    EXPECT_TRUE(transportError.description().endsWith(
        QStringLiteral("underlying error: Connection refused.")));
    // The token source fails before the request is passed on, so nothing reaches the transport.
    EXPECT_TRUE(transport->sent().isEmpty());

    // A transport failure behind a middleware keeps its own cause.
    auto downTransport = std::make_shared<FakeTransport>();
    downTransport->setAnswers({ down });
    // This time the middleware works and supplies a token, so the only failure comes from the
    // transport behind it. The error must not be put down to the middleware it passes through on
    // its way out.
    OperationRuntime chained(QUrl(QStringLiteral("https://example.test")), {}, downTransport,
        { std::make_shared<BearerAuthMiddleware>(
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); },
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }) });
    EXPECT_EQ(callFailure(chained, countOperation).causeDescription(),
        QStringLiteral("Transport threw an error."));
}

TEST(OperationRuntime, CancelledCallsAreNotShown)
{
    Fixture f;
    // A good answer is ready, so nothing but the token can make the call fail. It is cancelled
    // before the call starts.
    f.transport->setAnswers({ FakeTransport::json(200, R"({"count": 1})") });
    CancelToken token;
    token.cancel();
    const ClientError error = callFailure(f.runtime.withCancelToken(token), countOperation);
    EXPECT_TRUE(error.isCancellation());
    // A cancelled call is still thrown as a ClientError, so callers need this check to tell it
    // from a failure worth showing.
    EXPECT_FALSE(shouldSurfaceError(error));
}

TEST(OperationRuntime, UnexpectedStatusGetterText)
{
    try {
        // The undocumented value is passed along so that the message can include the real status;
        // the last check looks for its 404 in the text.
        const Undocumented undocumented { 404, {} };
        throwUnexpectedResponseStatus("ok", "undocumented", &undocumented);
    } catch (const UnexpectedResponseStatusError& error) {
        EXPECT_EQ(error.expectedStatus(), QStringLiteral("ok"));
        EXPECT_TRUE(error.description().startsWith(
            QStringLiteral("Unexpected response, expected status code: ok, response: ")));
        EXPECT_TRUE(error.description().contains(QStringLiteral("404")));
    }
}
