// How both clients meet redirects, interim heads and cookies from the backend: the backend counts
// the requests at each path, the user reads the text of the failure.
#include "ClientCalls.h"
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "support/EventLoopTurns.h"
#include "support/SessionEnd.h"
#include "support/TextPrinters.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"

#include "API/VorixDiagnosticsAPI.h"

#include "Support/NoAnswerError.h"
#include "Support/RedirectError.h"

#include <QJsonDocument>
#include <QTest>

#include <vector>

using namespace Vorix;
using namespace VorixTest;
using VorixL10n::Key;

namespace {

const QList<int> kRedirectCodes { 301, 302, 303, 307, 308 };

BackendReply redirectTo(int status, const QByteArray& location)
{
    BackendReply reply = BackendReply::json("");
    reply.status = status;
    reply.headers = { { "Location", location } };
    return reply;
}

// A redirect asks its target with the same method and body, or (303, and 301 or 302 of a POST)
// with a GET, which is never made in place of a write.
bool followedWithItsMethod(int status, const QByteArray& method)
{
    return status == 307 || status == 308 || ((status == 301 || status == 302) && method != "POST");
}

bool isWrite(const ClientCall& call) { return call.method != "GET"; }

QList<ClientCall> everyCall(const VorixURLSessionAPI& api, const QUrl& baseURL)
{
    return everyWrite(api, baseURL) + everyRead(api, baseURL);
}

// Routes `path` for the call's method and for a GET, so that a GET made in the write's place is
// answered (and counted) as the write would be.
void routeBoth(const ClientCall& call, const QByteArray& path, const BackendReply& reply)
{
    TestBackend& backend = TestBackend::shared();
    backend.route(call.method, path, reply);
    backend.route("GET", path, reply);
}

// What the user reads of a call redirected without an answer: a write has reached the service,
// so it must not be sent again as if it had not; a read says what the service did.
void expectRedirectFailure(const Outcome<QByteArray>& outcome, const ClientCall& call, Key readText)
{
    ASSERT_TRUE(outcome.failed()) << outcome.value->toStdString();
    Outcome<QByteArray> underneath;
    underneath.error = withoutClientError(outcome.error);
    const std::exception_ptr& error = underneath.error;
    if (isWrite(call)) {
        EXPECT_TRUE(underneath.errorAs<NoAnswerError>().has_value())
            << describe(error).toStdString();
        EXPECT_EQ(UserErrorText::describe(outcome.error), VorixL10n::text(Key::errorNoAnswer));
    } else {
        const auto redirect = underneath.errorAs<RedirectError>();
        ASSERT_TRUE(redirect.has_value()) << describe(error).toStdString();
        EXPECT_EQ(redirect->kind(),
            readText == Key::errorRedirectLoop ? RedirectError::Kind::loop
                                               : RedirectError::Kind::elsewhere);
        EXPECT_EQ(UserErrorText::describe(outcome.error), VorixL10n::text(readText));
    }
}

} // namespace

TEST_F(RawClientTest, ARedirectLoopEndsAtTheFirstAddressAskedAgain)
{
    // Qt's own bound of 50 redirects sent a write looping on itself 51 times. Each chain asks its
    // addresses in turn, the last one redirecting back to the one at `back`: to itself, to the
    // first address, and to one after the first (/a, /b, /c, /b).
    struct Loop
    {
        const char* name;
        int addresses;
        int back;
    };
    const Loop loops[] = { { "to itself", 1, 0 }, { "back to the first", 2, 0 },
        { "back to one after the first", 3, 1 } };
    const auto api = client(tokens(QStringLiteral("t")));
    for (const int status : kRedirectCodes) {
        for (const ClientCall& call : everyCall(api, backend().baseUrl())) {
            for (const Loop& loop : loops) {
                SCOPED_TRACE(
                    std::string(call.name) + " " + std::to_string(status) + " " + loop.name);
                backend().reset();
                QList<QByteArray> chain { call.path };
                for (int i = 1; i < loop.addresses; ++i)
                    chain.append(call.path + "-" + QByteArray::number(i));
                for (int i = 0; i < loop.addresses; ++i) {
                    const int next = i + 1 < loop.addresses ? i + 1 : loop.back;
                    routeBoth(call, chain[i], redirectTo(status, chain[next]));
                }
                expectRedirectFailure(awaitResult(call.call()), call, Key::errorRedirectLoop);
                // Each address is asked once, those after the first only when the redirect is
                // followed at all.
                EXPECT_EQ(backend().requests(call.path).size(), 1);
                const bool followed = !isWrite(call) || followedWithItsMethod(status, call.method);
                for (int i = 1; i < loop.addresses; ++i) {
                    const auto asked = backend().requests(chain[i]);
                    ASSERT_EQ(asked.size(), followed ? 1 : 0) << chain[i].toStdString();
                    if (followed && isWrite(call)) {
                        EXPECT_EQ(asked[0].method, call.method);
                        EXPECT_EQ(asked[0].body, call.body.value_or(QByteArray()));
                    }
                }
            }
        }
    }
}

TEST_F(RawClientTest, ARedirectChainIsShortAndAWritesShorter)
{
    // Every address new, none ever answering: a write reaches the service a few times at most.
    const auto api = client(tokens(QStringLiteral("t")));
    for (const ClientCall& call : everyCall(api, backend().baseUrl())) {
        SCOPED_TRACE(call.name);
        backend().reset();
        backend().route(call.method, call.path, redirectTo(307, "/api/chain/1"));
        backend().routePrefix(call.method, "/api/chain/", [](const RecordedRequest& request) {
            const int hop = request.path.mid(request.path.lastIndexOf('/') + 1).toInt();
            return redirectTo(307, "/api/chain/" + QByteArray::number(hop + 1));
        });
        expectRedirectFailure(awaitResult(call.call()), call, Key::errorRedirectLoop);
        EXPECT_EQ(backend().requests().size(), isWrite(call) ? 1 + 5 : 1 + 10);
    }
}

TEST_F(RawClientTest, ARedirectKeepsAWritesMethodAndBodyOrEndsIt)
{
    // A trailing-slash redirect, a common server setting: a PATCH turned into a GET returned the
    // old preferences as the PATCH's answer, and nothing was saved.
    const auto api = client(tokens(QStringLiteral("t")));
    for (const int status : { 301, 302, 303 }) {
        for (const ClientCall& call : everyCall(api, backend().baseUrl())) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(status));
            backend().reset();
            const QByteArray target = call.path + "/";
            routeBoth(call, call.path, redirectTo(status, target));
            backend().route("GET", target, BackendReply::json(R"({"at":"a GET"})"));
            if (isWrite(call))
                backend().route(call.method, target, BackendReply::json(R"({"at":"the write"})"));
            const auto outcome = awaitResult(call.call());
            EXPECT_EQ(backend().requests(call.path).size(), 1);
            const auto atTarget = backend().requests(target);
            if (!isWrite(call)) {
                ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
                EXPECT_EQ(*outcome.value, R"({"at":"a GET"})");
                ASSERT_EQ(atTarget.size(), 1);
                EXPECT_EQ(atTarget[0].method, "GET");
            } else if (followedWithItsMethod(status, call.method)) {
                ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
                EXPECT_EQ(*outcome.value, R"({"at":"the write"})");
                ASSERT_EQ(atTarget.size(), 1);
                EXPECT_EQ(atTarget[0].method, call.method);
                EXPECT_EQ(atTarget[0].body, call.body.value_or(QByteArray()));
                EXPECT_EQ(atTarget[0].header("Authorization"),
                    backend().requests(call.path).value(0).header("Authorization"));
            } else {
                // The write was done or refused there; a GET's answer would not say which.
                expectRedirectFailure(outcome, call, Key::errorRedirectLoop);
                EXPECT_TRUE(atTarget.isEmpty());
            }
        }
    }
}

TEST_F(RawClientTest, ARedirectToAnotherOriginIsNotFollowedAndSaysSo)
{
    const auto api = client(tokens(QStringLiteral("secret")));
    TestBackend other;
    for (const int status : kRedirectCodes) {
        for (const ClientCall& call : everyCall(api, backend().baseUrl())) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(status));
            backend().reset();
            other.reset();
            other.route(call.method, call.path, BackendReply::json(R"({"at":"elsewhere"})"));
            other.route("GET", call.path, BackendReply::json(R"({"at":"elsewhere"})"));
            routeBoth(call, call.path, redirectTo(status, other.baseUrl().toEncoded() + call.path));
            expectRedirectFailure(awaitResult(call.call()), call, Key::errorRedirectedAway);
            EXPECT_EQ(backend().requests(call.path).size(), 1);
            EXPECT_TRUE(other.requests().isEmpty());
        }
    }
}

TEST_F(RawClientTest, AnInterimHeadIsNeverTheAnswer)
{
    // A 102 Processing or 103 Early Hints before the answer, sent at once with it or a while
    // before it. Qt 6.4 reads a 100 Continue past, but takes any other interim head for the whole
    // answer and leaves the real one on the connection. Taken for the answer, it failed as
    // "Something went wrong" a call whose write was done (a retry made it twice); and the next
    // request on that connection read the answer left there as its own.
    const auto api = client(tokens(QStringLiteral("t")));
    const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
    const QByteArray processing = "HTTP/1.1 102 Processing\r\n\r\n";
    for (const QList<QByteArray>& heads :
        { QList<QByteArray> { hints }, QList<QByteArray> { processing, hints } }) {
        for (const int delayMs : { 0, 300 }) {
            for (const ClientCall& call : everyCall(api, backend().baseUrl())) {
                SCOPED_TRACE(std::string(call.name) + " " + std::to_string(heads.size()) + " "
                    + std::to_string(delayMs));
                backend().reset();
                BackendReply answer = BackendReply::json(R"({"id":"left behind"})");
                answer.informational = heads;
                answer.delayMs = delayMs;
                backend().route(call.method, call.path, answer);
                const auto outcome = awaitResult(call.call());
                // The request reached the service, which acted on it: the answer cannot be read,
                // so the user is told it was sent, never that it failed; a read in a read's
                // words, since it changed nothing.
                ASSERT_TRUE(outcome.failed()) << outcome.value->toStdString();
                EXPECT_TRUE(endedWith<NoAnswerError>(withoutClientError(outcome.error)))
                    << describe(outcome.error).toStdString();
                EXPECT_EQ(UserErrorText::describe(outcome.error),
                    VorixL10n::text(isWrite(call) ? Key::errorNoAnswer : Key::errorNoAnswerRead));
                EXPECT_EQ(backend().requests(call.path).size(), 1);

                // Every later call reads its own answer, never the one left behind.
                backend().route(call.method, call.path, BackendReply::json(R"({"id":"s2"})"));
                for (int next = 0; next < 3; ++next) {
                    const auto later = awaitResult(call.call());
                    ASSERT_FALSE(later.failed()) << describe(later.error).toStdString();
                    EXPECT_EQ(*later.value, R"({"id":"s2"})");
                }
            }
        }
    }
}

TEST_F(RawClientTest, AnInterimHeadLeavesRequestsOnOtherConnectionsAlone)
{
    // A write already out on another connection when an interim head comes ends with its own
    // answer, sent once.
    const auto api = client(tokens(QStringLiteral("t")));
    backend().route("PATCH", "/api/w/held", BackendReply::json(R"({"id":"held"})"));
    backend().hold("PATCH", "/api/w/held", 1);
    auto held = api.patchJSON(QStringLiteral("/api/w/held"), { { "title", "Trip" } });
    ASSERT_TRUE(QTest::qWaitFor([] { return backend().held("PATCH", "/api/w/held") == 1; }));

    BackendReply hinted = BackendReply::json(R"({"id":"s1"})");
    hinted.informational = { "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n" };
    backend().route("GET", "/api/r/get", hinted);
    EXPECT_TRUE(awaitResult(api.getJSON(QStringLiteral("/api/r/get"))).failed());

    backend().release("PATCH", "/api/w/held");
    const auto patched = awaitResult(std::move(held));
    ASSERT_FALSE(patched.failed()) << describe(patched.error).toStdString();
    EXPECT_EQ(patched.value->value(QStringLiteral("id")).toString(), QStringLiteral("held"));
    EXPECT_EQ(backend().requests("/api/w/held").size(), 1);
}

TEST_F(RawClientTest, WritesQueuedBehindBusyConnectionsArriveOnceWhateverInterimHeadsCome)
{
    // Writes to different resources, each with a read beside it, wait behind six held answers.
    // Once those go, every read's answer and every other write's comes after an interim head,
    // which retires the manager of its connection; that manager's requests not yet sent are asked
    // again on a fresh one. Their old requests, alive until a deferred delete, went out on the
    // connection the head freed: 2-46 of every 100-300 writes arrived twice, and the caller read
    // the second copy's answer.
    const auto api = client(tokens(QStringLiteral("t")));
    const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n";
    const QByteArray methods[] = { "POST", "PATCH", "PUT" };
    constexpr int busy = 6;
    constexpr int writes = 90;
    const auto hinted = [](int write) { return write % 2 == 0; };
    backend().route("GET", "/api/slow", BackendReply::json("{}"));
    backend().hold("GET", "/api/slow", busy);
    std::vector<QCoro::Task<QJsonObject>> slow;
    for (int i = 0; i < busy; ++i)
        slow.push_back(api.getJSON(QStringLiteral("/api/slow")));
    ASSERT_TRUE(QTest::qWaitFor([] { return backend().held("GET", "/api/slow") == busy; }));

    std::vector<QCoro::Task<QJsonObject>> written;
    std::vector<QCoro::Task<QJsonObject>> read;
    for (int i = 0; i < writes; ++i) {
        const QByteArray id = QByteArray::number(i);
        BackendReply writeAnswer = BackendReply::json(R"({"id":")" + id + R"("})");
        if (hinted(i))
            writeAnswer.informational = { hints };
        backend().route(methods[i % 3], "/api/w/q" + id, writeAnswer);
        written.push_back(api.sendJSON(
            methods[i % 3], QStringLiteral("/api/w/q%1").arg(i), { { QStringLiteral("n"), i } }));
        BackendReply readAnswer = BackendReply::json(R"({"id":"read"})");
        readAnswer.informational = { hints };
        backend().route("GET", "/api/r/q" + id, readAnswer);
        read.push_back(api.getJSON(QStringLiteral("/api/r/q%1").arg(i)));
    }
    ASSERT_TRUE(runPostedWork());
    backend().release("GET", "/api/slow");

    for (auto& call : slow)
        EXPECT_FALSE(awaitResult(std::move(call)).failed());
    for (int i = 0; i < writes; ++i) {
        SCOPED_TRACE(i);
        // Its own answer, or sent without one: never another request's answer.
        const auto outcome = awaitResult(std::move(written[size_t(i)]));
        if (!outcome.failed()) {
            EXPECT_FALSE(hinted(i));
            EXPECT_EQ(outcome.value->value(QStringLiteral("id")).toString(), QString::number(i));
        } else {
            EXPECT_EQ(UserErrorText::describe(outcome.error), VorixL10n::text(Key::errorNoAnswer))
                << describe(outcome.error).toStdString();
        }
        const auto readOutcome = awaitResult(std::move(read[size_t(i)]));
        ASSERT_TRUE(readOutcome.failed());
        EXPECT_EQ(
            UserErrorText::describe(readOutcome.error), VorixL10n::text(Key::errorNoAnswerRead))
            << describe(readOutcome.error).toStdString();
    }

    // Every request the client made, old managers' included, has been taken in.
    ASSERT_TRUE(runPostedWork());
    closeIdleConnections();
    EXPECT_TRUE(QTest::qWaitFor([] { return backend().unfinishedConnections() == 0; }, 60000));
    for (int i = 0; i < writes; ++i)
        EXPECT_EQ(backend().requests("/api/w/q" + QByteArray::number(i)).size(), 1)
            << "write " << i;
}

TEST_F(RawClientTest, CookiesAreNeitherKeptNorSent)
{
    // Cookies kept without bound grew every request by what each answer set. The health check
    // and the calls that must not wait behind others have connections of their own.
    const auto api = client(tokens(QStringLiteral("t")));
    auto ownConnection = api;
    ownConnection.setOwnConnection(true);
    const QUrl base = backend().baseUrl();
    auto calls = everyCall(api, base);
    calls.append(
        { "health check", "GET", "/health", std::nullopt, [base]() -> QCoro::Task<QByteArray> {
             co_await VorixDiagnosticsAPI(base, QStringLiteral("t")).probeBackend();
             co_return QByteArray();
         } });
    calls.append({ "raw GET on its own connection", "GET", "/api/r/own", std::nullopt,
        [ownConnection]() -> QCoro::Task<QByteArray> {
            const QJsonObject answer = co_await ownConnection.getJSON(QStringLiteral("/api/r/own"));
            co_return QJsonDocument(answer).toJson(QJsonDocument::Compact);
        } });
    for (const ClientCall& call : calls) {
        BackendReply answer = BackendReply::json(R"({"ok":true})");
        answer.headers = { { "Set-Cookie", "session=abc; Path=/" },
            { "Set-Cookie",
                "tracker=" + QByteArray(call.name).toPercentEncoding() + "; Path=/api" } };
        backend().route(call.method, call.path, answer);
    }
    for (int round = 0; round < 2; ++round) {
        for (const ClientCall& call : calls) {
            const auto outcome = awaitResult(call.call());
            ASSERT_FALSE(outcome.failed()) << call.name << describe(outcome.error).toStdString();
        }
    }
    const auto received = backend().requests();
    EXPECT_EQ(received.size(), 2 * calls.size());
    for (const RecordedRequest& request : received)
        EXPECT_FALSE(request.header("Cookie").has_value()) << request.path.toStdString();
}

TEST_F(RawClientTest, TheHealthCheckDoesNotWaitBehindOtherAnswers)
{
    // Answers that hold every connection to the backend (slow, or large and compressed) must not
    // hold the health check: it would time out and show the backend away while it answers.
    const auto api = client(tokens(QStringLiteral("t")));
    constexpr int busy = 8;
    backend().route("GET", "/api/slow", BackendReply::json("{}"));
    backend().hold("GET", "/api/slow", 6);
    backend().route("GET", "/health", BackendReply::json(R"({"status":"ok"})"));
    std::vector<QCoro::Task<QJsonObject>> waiting;
    for (int i = 0; i < busy; ++i)
        waiting.push_back(api.getJSON(QStringLiteral("/api/slow")));
    // Qt opens six connections to one backend; the rest of the calls wait for one of them.
    ASSERT_TRUE(QTest::qWaitFor([] { return backend().held("GET", "/api/slow") == 6; }, 60000));

    auto health = api;
    health.setOwnConnection(true);
    health.setIdleTimeout(std::chrono::milliseconds(5'000));
    const auto answer = awaitResult(health.getJSON(QStringLiteral("/health")));
    ASSERT_FALSE(answer.failed()) << describe(answer.error).toStdString();
    EXPECT_EQ(answer.value->value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(backend().held("GET", "/api/slow"), 6);

    backend().release("GET", "/api/slow");
    for (auto& call : waiting)
        EXPECT_FALSE(awaitResult(std::move(call)).failed());
}
