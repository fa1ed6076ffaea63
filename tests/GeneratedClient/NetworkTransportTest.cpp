/*
 * Drives NetworkTransport over real connections, mostly through an OperationRuntime, and checks
 * both the bytes that reach the server and the failures that come back. Tests that look at raw
 * requests or canned answers start their own LoopbackServer. Those that need lost, stalled or
 * redirected answers use the shared TestBackend, so they reset it before adding routes. Failures
 * surface as a ClientError, and transportFailureOf() unpacks the NetworkError inside it.
 */
#include "Await.h"
#include "LoopbackServer.h"

#include "API/BearerAuthMiddleware.h"
#include "API/Generated/ClientError.h"
#include "API/Generated/NetworkTransport.h"
#include "API/Generated/OperationRuntime.h"

#include "support/TestBackend.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

using namespace Vorix;
using namespace Vorix::OpenAPI;

namespace {

// A 200 with JSON is the one documented answer of all five operations, so a 404 reaches the reader
// as undocumented, and a 200 of another type is refused.
constexpr ResponseDescriptor okJson[] = { { 200, ContentKind::json } };
// The {} is the slot that addPathParameter() fills, percent-encoded: "s 1/2" goes out as
// s%201%2F2.
const OperationDescriptor archive { "archive", "POST", "/api/agent/sessions/{}/archive", okJson };
const OperationDescriptor patch { "patch", "PATCH", "/api/agent/sessions/{}", okJson };
const OperationDescriptor removeTag { "remove", "DELETE", "/api/agent/tags/{}/apply", okJson };
const OperationDescriptor search { "search", "GET", "/api/agent/sessions/memory/search", okJson };
const OperationDescriptor stream { "stream", "GET", "/api/agent/sessions/events/stream", okJson };

// A status of 0 means that the reader never ran.
struct Result
{
    int status = 0;
    QJsonValue json;
};

// Each call gets a fresh runtime and transport, so no connection or setting carries over between
// tests. The reader writes into a local by reference, which works because await() sees the call
// through before the result is returned. A ClientError passes on to the caller.
Result run(const QByteArray& baseURL, const OperationDescriptor& operation,
    std::function<void(RequestBuilder&)> build)
{
    OperationRuntime runtime(
        QUrl(QString::fromLatin1(baseURL)), {}, std::make_shared<NetworkTransport>(), {});
    Result result;
    GeneratedClientTest::await(
        runtime.send(operation, std::move(build), [&](const ReceivedResponse& response) {
            result.status = response.response.status;
            result.json = response.json;
        }));
    return result;
}

// Matches the name without regard to case and returns the first hit. Splitting at \n leaves a \r
// on each line, which trimmed() removes. The result is empty both for a missing header and for one
// with no value.
QByteArray header(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

} // namespace

TEST(NetworkTransport, BodilessPostSendsNoContentType)
{
    LoopbackServer server;
    server.setAnswers({ LoopbackServer::response(200, "application/json", R"({"ok": true})") });
    // The base URL ends in a slash and the operation path starts with one; the request line
    // checked below must hold just one of them.
    const Result result = run(server.baseURL() + "/prefix/", archive, [](RequestBuilder& r) {
        r.addPathParameter(QStringLiteral("s 1/2"));
        r.setAccept(defaultAccept({ AcceptableContentType::json() }));
    });
    EXPECT_EQ(result.status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    // The slash within the parameter has to arrive as %2F, or the server would see two path
    // segments instead of one.
    EXPECT_TRUE(
        request.startsWith("POST /prefix/api/agent/sessions/s%201%2F2/archive HTTP/1.1\r\n"))
        << request.toStdString();
    EXPECT_EQ(header(request, "Content-Type"), QByteArray());
    EXPECT_EQ(header(request, "Accept"), "application/json");
}

TEST(NetworkTransport, PatchAndDeleteCarryTheirBodies)
{
    // A new server for each operation means that requests().first() is the request of this round
    // and not one left from the round before.
    for (const OperationDescriptor* operation : { &patch, &removeTag }) {
        LoopbackServer server;
        server.setAnswers({ LoopbackServer::response(200, "application/json", "{}") });
        run(server.baseURL(), *operation, [](RequestBuilder& r) {
            r.addPathParameter(QStringLiteral("t1"));
            r.setJsonBody(QJsonObject { { QStringLiteral("session_id"), QStringLiteral("s") } });
        });
        const QByteArray request = server.requests().first();
        EXPECT_TRUE(request.startsWith(QByteArray(operation->method) + " /api/agent/"));
        EXPECT_EQ(header(request, "Content-Type"), "application/json; charset=utf-8");
        // The body is expected as indented JSON, with a space after the colon and the closing
        // brace on its own line; trimmed() drops a final line break.
        EXPECT_TRUE(request.trimmed().endsWith("\"session_id\": \"s\"\n}"))
            << request.toStdString();
    }
}

TEST(NetworkTransport, QueryTextIsSentAsBuilt)
{
    LoopbackServer server;
    server.setAnswers({ LoopbackServer::response(200, "application/json", "[]") });
    run(server.baseURL(), search, [](RequestBuilder& r) {
        // Both special characters matter: a bare + is commonly read as a space in a query, and a
        // bare & would start a new parameter. They must arrive as %2B and %26, with the spaces as
        // %20.
        r.addQueryString("query", QStringLiteral("c++ & co"));
        r.addQueryInteger("limit", 5);
    });
    EXPECT_TRUE(server.requests().first().startsWith(
        "GET /api/agent/sessions/memory/search?query=c%2B%2B%20%26%20co&limit=5 HTTP/1.1"));
}

TEST(NetworkTransport, ErrorStatusesAreAnswers)
{
    LoopbackServer server;
    server.setAnswers({ LoopbackServer::response(404, "application/json", R"({"detail": "x"})") });
    OperationRuntime runtime(
        QUrl(QString::fromLatin1(server.baseURL())), {}, std::make_shared<NetworkTransport>(), {});
    std::shared_ptr<HttpBody> body;
    int status = 0;
    // This uses the runtime directly because run() keeps only the status and the JSON, while an
    // undocumented answer carries its content in the body.
    GeneratedClientTest::await(runtime.send(
        search, [](RequestBuilder&) {},
        [&](const ReceivedResponse& response) {
            status = response.response.status;
            body = response.body;
        }));
    EXPECT_EQ(status, 404);
    ASSERT_TRUE(body);
    // The body is collected after send() has finished, so it must stay readable beyond the call
    // that delivered it.
    EXPECT_EQ(GeneratedClientTest::await(body->collect()), R"({"detail": "x"})");
}

TEST(NetworkTransport, StreamUnderTheWrongTypeDoesNotHang)
{
    LoopbackServer server;
    // Headers only, no length, connection left open: a stream that never ends.
    server.setAnswers(
        { { "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: 1\n\n", true } });
    // The refusal has to come from the headers alone: waiting for the end of this body would block
    // the test for good. FAIL() returns from the test instead of throwing, so the catch below does
    // not swallow it.
    try {
        run(server.baseURL(), stream, [](RequestBuilder&) {});
        FAIL() << "expected a content-type failure";
    } catch (const ClientError& error) {
        EXPECT_TRUE(error.causeDescription().startsWith(
            QStringLiteral("Unexpected content type, expected: application/json")));
    }
}

TEST(NetworkTransport, OnlyApplicationJsonIsReadAsJson)
{
    const struct
    {
        QByteArray type;
        bool json;
    } cases[] = {
        { "application/json; charset=utf-8", true },
        { "Application/JSON", true },
        { "application/octet-stream", false },
        { "application/xml", false },
        { "application/problem+json", false },
        { "application/vnd.api+json", false },
    };
    // Parameters and letter case make no difference to the match, but a +json suffix is not
    // enough. Every body here is valid JSON, so the type alone decides the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        LoopbackServer server;
        server.setAnswers({ LoopbackServer::response(200, c.type, R"({"ok": true})") });
        try {
            const Result result = run(server.baseURL(), search, [](RequestBuilder&) {});
            // Reaching this line means that the answer was accepted, which is right only for the
            // cases marked json; the catch checks the reverse.
            EXPECT_TRUE(c.json);
            EXPECT_EQ(result.json, QJsonValue(QJsonObject { { QStringLiteral("ok"), true } }));
        } catch (const ClientError& error) {
            EXPECT_FALSE(c.json);
            EXPECT_EQ(error.causeDescription(),
                QStringLiteral("Unexpected content type, expected: application/json, received: ")
                    + QString::fromLatin1(c.type));
        }
    }
}

TEST(NetworkTransport, UnreachableServerIsATransportFailure)
{
    // Listening and then closing yields a port number that was free a moment ago, so the
    // connection attempt should find nobody there.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    try {
        run(url, search, [](RequestBuilder&) {});
        FAIL() << "expected a transport failure";
    } catch (const ClientError& error) {
        EXPECT_EQ(error.causeDescription(), QStringLiteral("Transport threw an error."));
        // A server that cannot be reached is reported to the calling code but is not meant to be
        // shown to the user.
        EXPECT_FALSE(error.shouldSurfaceToUser());
    }
}

// This token ends up in the request as "Bearer secret"; noToken() fills the middleware's second
// source with no value.
QCoro::Task<std::optional<QString>> fixedToken() { co_return QStringLiteral("secret"); }

QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }

TEST(NetworkTransport, CrossOriginRedirectIsNotFollowed)
{
    LoopbackServer other;
    other.setAnswers({ LoopbackServer::response(200, "application/json", "{}") });
    LoopbackServer server;
    server.setAnswers({ LoopbackServer::response(
        302, "text/plain", "", "Location: " + other.baseURL() + "/api/x\r\n") });
    OperationRuntime runtime(QUrl(QString::fromLatin1(server.baseURL())), {},
        std::make_shared<NetworkTransport>(),
        { std::make_shared<BearerAuthMiddleware>(fixedToken, noToken) });
    // The test accepts either outcome, a thrown transport error or the redirect handed over as a
    // plain answer. Starting from 0 keeps the status check true when the reader never runs.
    int status = 0;
    try {
        GeneratedClientTest::await(runtime.send(
            search, [](RequestBuilder&) {},
            [&](const ReceivedResponse& response) { status = response.response.status; }));
    } catch (const ClientError& error) {
        EXPECT_EQ(error.causeDescription(), QStringLiteral("Transport threw an error."));
    }
    EXPECT_NE(status, 200);
    EXPECT_EQ(header(server.requests().first(), "Authorization"), "Bearer secret");
    // This is the check that matters most: the second server saw no request at all, so the bearer
    // token went to the first one only.
    EXPECT_TRUE(other.requests().isEmpty());
}

TEST(NetworkTransport, RequestURLKeepsTheBasePath)
{
    // Escapes must survive the join as they are: decoding %2F would add a path segment, and
    // decoding %2B would change the query value. The trailing slash of the base is not doubled.
    EXPECT_EQ(NetworkTransport::requestURL(
                  QUrl(QStringLiteral("https://h.test/base/")), "/api/x/a%2Fb?q=%2B")
                  .toEncoded(),
        "https://h.test/base/api/x/a%2Fb?q=%2B");
    EXPECT_EQ(
        NetworkTransport::requestURL(QUrl(QStringLiteral("https://h.test")), "/api/x").toEncoded(),
        "https://h.test/api/x");
}

namespace {

// Runs `operation` over a transport with `idleTimeout` against the shared test backend, reading
// the whole answer; the code of the transport failure it ends with, if any.
std::optional<NetworkError::Code> transportFailureOf(const OperationDescriptor& operation,
    std::function<void(RequestBuilder&)> build,
    std::chrono::milliseconds idleTimeout = RequestDispatch::defaultIdleTimeout)
{
    OperationRuntime runtime(VorixTest::TestBackend::shared().baseUrl(), {},
        std::make_shared<NetworkTransport>(idleTimeout), {});
    try {
        GeneratedClientTest::await(
            runtime.send(operation, std::move(build), [](const ReceivedResponse& response) {
                // An undocumented answer arrives with its body unread, so it is collected here; a
                // connection that fails halfway through the body then counts as a failure too.
                if (response.body)
                    GeneratedClientTest::await(response.body->collect());
            }));
    } catch (const ClientError& error) {
        EXPECT_EQ(error.causeDescription(), QStringLiteral("Transport threw an error."));
        try {
            // Rethrowing is the way to get at the type behind an exception_ptr. Anything that is
            // not a NetworkError is reported as other, so that code can also stand for a failure
            // of a different kind.
            std::rethrow_exception(error.underlyingError());
        } catch (const NetworkError& network) {
            return network.code();
        } catch (...) {
        }
        return NetworkError::Code::other;
    } catch (const NetworkError& network) {
        return network.code();
    }
    // An empty result means that the call completed, whatever status the answer had.
    return std::nullopt;
}

} // namespace

TEST(NetworkTransport, LostAnswerFailsAndTheRequestGoesOutOnce)
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    for (const OperationDescriptor* operation : { &archive, &patch }) {
        SCOPED_TRACE(operation->method);
        backend.reset();
        // Only the first answer is lost: a silent second attempt would succeed.
        auto seen = std::make_shared<std::atomic<int>>(0);
        // These are the operation paths with the slot filled by "s1", as the backend will see
        // them.
        const QByteArray path
            = operation == &archive ? "/api/agent/sessions/s1/archive" : "/api/agent/sessions/s1";
        // The handler holds its own share of the counter, so the counter lives as long as the
        // route does. fetch_add() returns the value before the addition: request 1 sees 0 and
        // loses its answer, request 2 would see 1 and get {}.
        backend.route(operation->method, path, [seen](const VorixTest::RecordedRequest&) {
            return seen->fetch_add(1) == 0 ? VorixTest::BackendReply::lostAnswer()
                                           : VorixTest::BackendReply::json("{}");
        });
        EXPECT_EQ(transportFailureOf(*operation,
                      [](RequestBuilder& r) {
                          r.addPathParameter(QStringLiteral("s1"));
                          r.setJsonBody(QJsonObject { { QStringLiteral("title"), 1 } });
                      }),
            NetworkError::Code::networkConnectionLost);
        // Counting at the backend also reveals a repeat made below the transport, which the caller
        // could not notice.
        EXPECT_EQ(backend.requests(path).size(), 1);
    }
}

TEST(NetworkTransport, StalledBackendTimesOut)
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    backend.reset();
    VorixTest::BackendReply slow = VorixTest::BackendReply::json("{}");
    // The delay is a hundred times the 300 ms idle timeout used below, so the timeout ends the
    // call long before the backend would.
    slow.delayMs = 30'000;
    backend.route("GET", "/api/agent/sessions/memory/search", slow);
    // A head that comes, then a body that stops halfway.
    VorixTest::BackendReply stalled
        = VorixTest::BackendReply::eventStream({ { R"({"partial":)", 0 } });
    // The event stream reply is used for its chunks and its stall. With the JSON type the runtime
    // accepts the head and goes on to read the body, where the wait then happens.
    stalled.contentType = "application/json";
    stalled.stallAfterChunksMs = 30'000;
    backend.route("GET", "/api/agent/sessions/events/stream", stalled);

    // search waits for a head that does not come in time, stream for the rest of a body; both must
    // end with the same code.
    for (const OperationDescriptor* operation : { &search, &stream }) {
        SCOPED_TRACE(operation->id);
        EXPECT_EQ(transportFailureOf(
                      *operation, [](RequestBuilder&) {}, std::chrono::milliseconds(300)),
            NetworkError::Code::timedOut);
    }
    // The backend is shared between tests, so the slow routes must not stay behind.
    backend.reset();
}

TEST(NetworkTransport, ARedirectedWriteGoesOutOnceAndIsNeverAnsweredByAGet)
{
    // Writes redirected to themselves, or on to an address whose GET answers: the loop ends at
    // the first request, a write goes on only with its own method and body, and a write that
    // would have to become a GET ends as sent without an answer (NoAnswerError).
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    const QByteArray path = "/api/agent/sessions/s1";
    // Three methods, five statuses and two targets make 30 calls. PATCH and DELETE are each
    // followed for four statuses and POST for two, so 10 of them go on to the second address.
    for (const OperationDescriptor* operation : { &patch, &removeTag, &archive }) {
        const QByteArray at = operation == &patch ? path
            : operation == &archive               ? path + "/archive"
                                                  : QByteArray("/api/agent/tags/s1/apply");
        for (const int status : { 301, 302, 303, 307, 308 }) {
            SCOPED_TRACE(std::string(operation->method) + " " + std::to_string(status));
            for (const QByteArray& target : { at, at + "/" }) {
                // The counts below are per call, so each combination has to start with an empty
                // record.
                backend.reset();
                VorixTest::BackendReply moved = VorixTest::BackendReply::json("");
                moved.status = status;
                moved.headers = { { "Location", target } };
                backend.route(operation->method, at, moved);
                if (target != at) {
                    // The target answers the original method and GET alike. A write turned into a
                    // GET would therefore succeed, and the expected failure would be missing.
                    backend.route(operation->method, target, VorixTest::BackendReply::json("{}"));
                    backend.route("GET", target, VorixTest::BackendReply::json("{}"));
                }
                const auto failure = transportFailureOf(*operation, [](RequestBuilder& r) {
                    r.addPathParameter(QStringLiteral("s1"));
                    r.setJsonBody(QJsonObject { { QStringLiteral("title"), 1 } });
                });
                // 307 and 308 keep every method. 301 and 302 keep PATCH and DELETE, but a POST
                // would become a GET, and 303 asks for a GET in all cases. So a PATCH with 302 is
                // followed, while a POST with 302 is not.
                const bool keepsMethod = status == 307 || status == 308
                    || ((status == 301 || status == 302) && operation != &archive);
                EXPECT_EQ(backend.requests(at).size(), 1);
                if (target != at && keepsMethod) {
                    EXPECT_EQ(failure, std::nullopt);
                    const auto followed = backend.requests(target);
                    // The assertion leaves the test here if nothing was followed, before
                    // followed[0] would read from an empty list.
                    ASSERT_EQ(followed.size(), 1);
                    EXPECT_EQ(followed[0].method, operation->method);
                    EXPECT_EQ(followed[0].body, backend.requests(at).value(0).body);
                } else {
                    // This branch also covers 307 and 308 pointing back at the same address: the
                    // method could be kept, but the loop still ends after one request.
                    EXPECT_EQ(failure, NetworkError::Code::other);
                    if (target != at) {
                        EXPECT_TRUE(backend.requests(target).isEmpty());
                    }
                }
            }
        }
    }
    backend.reset();
}
