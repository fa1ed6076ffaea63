// How the raw client's calls and streams meet a backend that loses answers, stalls or redirects.
#include "ClientCalls.h"
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "API/BearerAuthMiddleware.h"
#include "API/Generated/ClientError.h"
#include "API/Generated/NetworkTransport.h"
#include "API/Generated/OperationRuntime.h"
#include "API/Generated/Schemas.h"
#include "API/HttpExchange.h"
#include "API/VorixAPIError.h"

#include "Support/BackendReachability.h"
#include "Support/CancelToken.h"
#include "Support/NoAnswerError.h"
#include "Support/VorixError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

using namespace Vorix;
using namespace VorixTest;

namespace {

const QByteArray kPlainMessagePath = "/api/agent/message";
const QByteArray kStreamPath = "/api/agent/message-stream";
const QByteArray kSessionEventsPath = "/api/agent/sessions/events/stream";

// Loses the answer to the first request, answers every later one: a client that silently sends
// the request again would report success.
TestBackend::Handler loseFirstAnswer(BackendReply later)
{
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [seen, later](const RecordedRequest&) {
        return seen->fetch_add(1) == 0 ? BackendReply::lostAnswer() : later;
    };
}

QCoro::Task<std::optional<QString>> tokenTask(QString token) { co_return token; }

std::optional<NetworkError::Code> networkCode(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const NetworkError& network) {
        return network.code();
    } catch (...) {
    }
    return std::nullopt;
}

// A loopback address whose port was just given up: a connection to it is refused.
QUrl addressNobodyListensOn()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

} // namespace

TEST_F(RawClientTest, LostAnswerIsAnErrorAndTheRequestGoesOutOnce)
{
    const auto api = client(tokens(QStringLiteral("t")));

    backend().route(
        "POST", kPlainMessagePath, loseFirstAnswer(BackendReply::json(R"({"response":"twice"})")));
    const auto sent
        = awaitResult(api.sendMessageMultimodal(QStringLiteral("hello"), {}, false, {}));
    ASSERT_TRUE(sent.failed());
    const auto error = sent.errorAs<NetworkError>();
    ASSERT_TRUE(error) << describe(sent.error).toStdString();
    EXPECT_EQ(error->code(), NetworkError::Code::networkConnectionLost);
    EXPECT_EQ(backend().requests(kPlainMessagePath).size(), 1);

    // A bodiless POST goes out once as well.
    backend().route("PATCH", "/api/x", loseFirstAnswer(BackendReply::json("{}")));
    const auto patched = awaitResult(api.patchJSON(QStringLiteral("/api/x"), {}));
    EXPECT_TRUE(patched.errorAs<NetworkError>().has_value());
    EXPECT_EQ(backend().requests("/api/x").size(), 1);

    backend().route("POST", kStreamPath,
        loseFirstAnswer(BackendReply::eventStream("data: {\"delta\":\"twice\"}\n", 64)));
    const auto streamed = collect(api.streamMessage(QStringLiteral("hello"), {}, {}, false, {}));
    EXPECT_TRUE(streamed.events.isEmpty());
    EXPECT_EQ(networkCode(streamed.error), NetworkError::Code::networkConnectionLost);
    EXPECT_EQ(backend().requests(kStreamPath).size(), 1);

    // The one retry after a 401 is still made, and only once.
    backend().reset();
    backend().route("POST", kPlainMessagePath, [](const RecordedRequest& request) {
        return request.header("Authorization") == "Bearer fresh"
            ? BackendReply::json(R"({"response":"ok"})")
            : BackendReply::json(R"({"detail":"expired"})", 401);
    });
    const auto retried
        = awaitResult(client(tokens(QStringLiteral("old"), QStringLiteral("fresh")))
                          .sendMessageMultimodal(QStringLiteral("hi"), {}, false, {}));
    EXPECT_FALSE(retried.failed()) << describe(retried.error).toStdString();
    EXPECT_EQ(backend().requests(kPlainMessagePath).size(), 2);
}

TEST_F(RawClientTest, AWriteWhoseAnswerIsLostGoesOutOnceAndSaysItWasSent)
{
    // Every write of both clients: Qt resends a request whose connection closed before the
    // answer when it can replay its body, so none may go out with a body it can replay.
    const auto api = client(tokens(QStringLiteral("t")));
    for (const ClientCall& write : everyWrite(api, backend().baseUrl())) {
        SCOPED_TRACE(write.name);
        backend().reset();
        backend().route(write.method, write.path, loseFirstAnswer(BackendReply::json("{}")));
        const auto outcome = awaitResult(write.call());
        ASSERT_TRUE(outcome.failed());
        // The request left whole: the backend may have acted on it, so it is no "could not reach".
        EXPECT_TRUE(endedWith<NoAnswerError>(withoutClientError(outcome.error)))
            << describe(outcome.error).toStdString();
        EXPECT_EQ(backend().requests(write.path).size(), 1);
    }

    // Nothing written: a backend that is not there at all.
    const QUrl closedPort = addressNobodyListensOn();
    ASSERT_TRUE(closedPort.isValid());
    const VorixURLSessionAPI nowhere(closedPort, QStringLiteral("t"));
    const auto refused = awaitResult(nowhere.postJSON(QStringLiteral("/api/w/post"), {}));
    ASSERT_TRUE(refused.errorAs<NetworkError>().has_value())
        << describe(refused.error).toStdString();
    EXPECT_FALSE(refused.errorAs<NoAnswerError>().has_value());
}

TEST_F(RawClientTest, WhetherTheBackendAnsweredIsToldOnTheApplicationsThread)
{
    // Requests run on a thread of their own; the reachability the indicators follow is the GUI
    // thread's, so its state changes there and is already told when the call's caller resumes.
    BackendReachability* reachability = BackendReachability::instance();
    reachability->reset();
    QList<QThread*> toldOn;
    const QMetaObject::Connection watch = QObject::connect(
        reachability, &BackendReachability::stateChanged, reachability,
        [&toldOn] { toldOn.append(QThread::currentThread()); }, Qt::DirectConnection);

    const QUrl closedPort = addressNobodyListensOn();
    ASSERT_TRUE(closedPort.isValid());
    const VorixURLSessionAPI nowhere(closedPort, QStringLiteral("t"));
    EXPECT_TRUE(awaitResult(nowhere.getJSON(QStringLiteral("/api/x"))).failed());
    EXPECT_EQ(reachability->state(), BackendReachability::State::unreachable);

    backend().route("GET", "/api/x", BackendReply::json("{}", 404));
    EXPECT_TRUE(awaitResult(client(tokens(QStringLiteral("t"))).getJSON(QStringLiteral("/api/x")))
                    .failed());
    EXPECT_EQ(reachability->state(), BackendReachability::State::reachable);

    QObject::disconnect(watch);
    EXPECT_EQ(toldOn, (QList<QThread*> { qApp->thread(), qApp->thread() }));
    EXPECT_EQ(reachability->thread(), qApp->thread());
}

TEST_F(RawClientTest, AWriteRedirectedWithItsMethodReachesEachPathOnce)
{
    // A 307 or 308 asks for the same request at another path: the original path gets the write
    // once, the target once, with the same method and body, and the caller gets the target's
    // answer. Qt, following such a redirect itself, sent the original again on the same
    // connection about every other time, so each write is made many times.
    const auto api = client(tokens(QStringLiteral("t")));
    constexpr int rounds = 12;
    for (const int status : { 307, 308 }) {
        for (const ClientCall& write : everyWrite(api, backend().baseUrl())) {
            SCOPED_TRACE(std::string(write.name) + " " + std::to_string(status));
            for (int round = 0; round < rounds; ++round) {
                backend().reset();
                BackendReply moved = BackendReply::json("");
                moved.status = status;
                moved.headers = { { "Location", write.path + "-moved" } };
                backend().route(write.method, write.path, moved);
                backend().route(
                    write.method, write.path + "-moved", BackendReply::json(R"({"at":"target"})"));
                const auto outcome = awaitResult(write.call());
                ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
                EXPECT_EQ(*outcome.value, R"({"at":"target"})");
                const auto original = backend().requests(write.path);
                const auto target = backend().requests(write.path + "-moved");
                ASSERT_EQ(original.size(), 1) << "round " << round;
                ASSERT_EQ(target.size(), 1) << "round " << round;
                EXPECT_EQ(target[0].method, write.method);
                EXPECT_EQ(original[0].body, write.body.value_or(QByteArray()));
                EXPECT_EQ(target[0].body, write.body.value_or(QByteArray()));
                EXPECT_EQ(target[0].header("Authorization"), original[0].header("Authorization"));
            }
        }
    }
}

TEST_F(RawClientTest, StalledBackendTimesOutCallsAndStreams)
{
    auto api = client(tokens(QStringLiteral("t")));
    api.setIdleTimeout(std::chrono::milliseconds(300));

    BackendReply slow = BackendReply::json("{}");
    slow.delayMs = 30'000;
    backend().route("GET", "/api/slow", slow);
    const auto call = awaitResult(api.getJSON(QStringLiteral("/api/slow")));
    const auto error = call.errorAs<NetworkError>();
    ASSERT_TRUE(error) << describe(call.error).toStdString();
    EXPECT_EQ(error->code(), NetworkError::Code::timedOut);

    // A page that trickles in a byte at a time never goes idle: its deadline ends it, and it was
    // sent, so it says so.
    QList<StreamChunk> drip;
    for (int i = 0; i < 400; ++i)
        drip.append({ " ", 50 });
    drip.append({ R"({"sessions":[]})", 0 });
    BackendReply trickle = BackendReply::eventStream(drip);
    trickle.contentType = "application/json";
    backend().route("GET", "/api/agent/sessions", trickle);
    api.setDeadline(std::chrono::milliseconds(600));
    const auto page = awaitResult(api.getSessionsPage({}, {}, 10, std::nullopt));
    ASSERT_TRUE(page.errorAs<NoAnswerError>().has_value()) << describe(page.error).toStdString();
    EXPECT_EQ(page.errorAs<NoAnswerError>()->code(), NetworkError::Code::timedOut);
    backend().reset();

    // A stream that delivered something and then went silent.
    BackendReply stalled = BackendReply::eventStream(
        { { "data: {\"type\":\"messages.cleared\",\"session_id\":\"s1\"}\n", 0 } });
    stalled.stallAfterChunksMs = 30'000;
    backend().route("GET", kSessionEventsPath, stalled);
    const auto events = collect(api.streamChatSessionEvents(std::nullopt));
    EXPECT_EQ(events.events.size(), 1);
    EXPECT_EQ(networkCode(events.error), NetworkError::Code::timedOut);
    backend().reset();
}

TEST_F(RawClientTest, StreamsFollowRedirectsWithinTheOrigin)
{
    const auto api = client(tokens(QStringLiteral("secret")));
    for (const int status : { 301, 302, 307, 308 }) {
        SCOPED_TRACE(status);
        backend().reset();
        BackendReply moved = BackendReply::json("");
        moved.status = status;
        moved.headers = { { "Location", "/api/agent/sessions/events/live" } };
        backend().route("GET", kSessionEventsPath, moved);
        backend().route("GET", "/api/agent/sessions/events/live",
            BackendReply::eventStream(
                "data: {\"type\":\"messages.cleared\",\"session_id\":\"s1\"}\n", 64));
        const auto events = collect(api.streamChatSessionEvents(std::nullopt));
        EXPECT_FALSE(events.error) << describe(events.error).toStdString();
        EXPECT_EQ(events.events.size(), 1);
        EXPECT_EQ(
            backend().requests("/api/agent/sessions/events/live").value(0).header("Authorization"),
            "Bearer secret");
    }

    // The message stream keeps its method and body through a 307.
    backend().reset();
    BackendReply moved = BackendReply::json("");
    moved.status = 307;
    moved.headers = { { "Location", "/api/agent/message-stream-v2" } };
    backend().route("POST", kStreamPath, moved);
    backend().route("POST", "/api/agent/message-stream-v2",
        BackendReply::eventStream("data: {\"delta\":\"moved\"}\ndata: [DONE]\n", 64));
    const auto streamed = collect(api.streamMessage(QStringLiteral("hello"), {}, {}, false, {}));
    EXPECT_FALSE(streamed.error) << describe(streamed.error).toStdString();
    EXPECT_EQ(streamed.events.size(), 2);
    const auto resent = backend().requests("/api/agent/message-stream-v2");
    ASSERT_EQ(resent.size(), 1);
    EXPECT_EQ(backend().requests(kStreamPath).size(), 1);
    EXPECT_EQ(resent[0].method, "POST");
    EXPECT_EQ(resent[0].body, backend().requests(kStreamPath).value(0).body);

    // Another origin is never asked, so the token stays home.
    TestBackend other;
    other.route("GET", kSessionEventsPath, BackendReply::eventStream("data: {}\n", 64));
    BackendReply away = BackendReply::json("");
    away.status = 302;
    away.headers = { { "Location", other.baseUrl().toEncoded() + kSessionEventsPath } };
    backend().route("GET", kSessionEventsPath, away);
    const auto refused = collect(api.streamChatSessionEvents(std::nullopt));
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(other.requests().isEmpty());
}

TEST_F(RawClientTest, AnAnswerDroppedUnreadEndsWithoutAWordFromQt)
{
    // The 401 dropped before the one retry, the stream's 401 before its own, and an
    // undocumented 501 whose body nobody reads: each transfer is stopped once, after Qt has set
    // its error, never aborted on top of it ("Internal problem, this method must only be called
    // once").
    static QStringList* warnings = nullptr;
    QStringList seen;
    warnings = &seen;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
              if (warnings)
                  warnings->append(text);
          });
    const auto refreshed = tokens(QStringLiteral("old"), QStringLiteral("fresh"));
    const auto api = client(refreshed);
    backend().requireBearer("GET", "/api/agent/sessions/events/stream", "fresh",
        BackendReply::eventStream(
            "data: {\"type\":\"messages.cleared\",\"session_id\":\"s\"}\n", 64),
        BackendReply::json(QByteArray(64 * 1024, ' ') + R"({"detail":"expired"})", 401));
    const auto events = collect(api.streamChatSessionEvents(std::nullopt));
    EXPECT_EQ(events.events.size(), 1) << describe(events.error).toStdString();

    const OpenAPI::OperationRuntime runtime(backend().baseUrl(), {},
        std::make_shared<OpenAPI::NetworkTransport>(),
        { std::make_shared<BearerAuthMiddleware>([] { return tokenTask(QStringLiteral("old")); },
            [] { return tokenTask(QStringLiteral("fresh")); }) });
    static const OpenAPI::OperationDescriptor archive { "archive", "POST", "/api/w/archive",
        okJson };
    backend().requireBearer("POST", "/api/w/archive", "fresh", BackendReply::json("{}"),
        BackendReply::json(QByteArray(64 * 1024, ' ') + R"({"detail":"expired"})", 401));
    static const OpenAPI::OperationDescriptor missing { "missing", "GET", "/api/w/missing",
        okJson };
    backend().route("GET", "/api/w/missing",
        BackendReply::json(QByteArray(256 * 1024, ' ') + R"({"detail":"no"})", 501));
    for (const OpenAPI::OperationDescriptor* operation : { &archive, &missing }) {
        SCOPED_TRACE(operation->id);
        const OpenAPI::OperationRuntime::Build build = [](OpenAPI::RequestBuilder&) {};
        int status = 0;
        const OpenAPI::OperationRuntime::Read read
            = [&status](const OpenAPI::ReceivedResponse& r) { status = r.response.status; };
        const auto outcome = awaitResult(
            [](OpenAPI::OperationRuntime runtime, const OpenAPI::OperationDescriptor* operation,
                OpenAPI::OperationRuntime::Build build,
                OpenAPI::OperationRuntime::Read read) -> QCoro::Task<bool> {
                co_await runtime.send(*operation, build, read);
                co_return true;
            }(runtime, operation, build, read));
        EXPECT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
        EXPECT_EQ(status, operation == &archive ? 200 : 501);
    }
    qInstallMessageHandler(previous);
    warnings = nullptr;
    EXPECT_TRUE(seen.filter(QStringLiteral("Internal problem")).isEmpty())
        << seen.join(u'\n').toStdString();
}

TEST_F(RawClientTest, AWriteRightAfterCancelledLoadsGoesOut)
{
    // Loads cancelled as soon as they started leave their connections closing; a write asked for
    // right then may be handed one of them, and Qt rewinds its body to send it on a connection of
    // its own. Nothing of it has left the machine, so it goes out, once. The race is rare (a few
    // rounds in a hundred), so the sequence is run many times.
    // A backend of its own: a cancelled load may still reach it after the test.
    TestBackend own;
    const VorixURLSessionAPI api(own.baseUrl(), QStringLiteral("t"));
    constexpr int rounds = 400;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        own.reset();
        own.route("GET", "/api/load", BackendReply::json("{}"));
        own.route("PATCH", "/api/tags/t/apply", BackendReply::json(R"({"ok":true})"));
        CancelToken loads;
        std::vector<QCoro::Task<QJsonObject>> pending;
        for (int i = 0; i < 2; ++i)
            pending.push_back(api.getJSON(QStringLiteral("/api/load"), {}, loads));
        // The loads are handed to the network thread, then cancelled at once.
        QTest::qWait(0);
        loads.cancel();
        const auto patched = awaitResult(api.patchJSON(
            QStringLiteral("/api/tags/t/apply"), QJsonObject { { "session_id", "s1" } }));
        if (patched.failed() || own.requests("/api/tags/t/apply").size() != 1) {
            ++lost;
            ADD_FAILURE() << "round " << round << ": " << describe(patched.error).toStdString();
        }
        for (auto& task : pending)
            awaitResult(std::move(task));
    }
    EXPECT_EQ(lost, 0);
}
