// How the raw client's calls and streams meet a backend that loses answers, stalls or redirects.
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "API/Generated/Schemas.h"
#include "API/VorixAPIError.h"

#include "Support/CancelToken.h"
#include "Support/VorixError.h"

#include <QJsonObject>
#include <QTest>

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
