/*
 * Tests how the bearer middleware adds a token to a request and what it does after a 401.
 * MiddlewareSetup sends one operation through a runtime that holds the middleware and a scripted
 * transport, then hands back the final status. The token coroutines and the transport share their
 * state with the test through shared pointers, so each test can set tokens first and afterwards
 * check the number of refreshes, the requests sent and their Authorization fields.
 */
#include "Await.h"
#include "FakeTransport.h"

#include "API/BearerAuthMiddleware.h"
#include "API/Generated/OperationRuntime.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace Vorix::OpenAPI;

namespace {

// Only 200 is described, yet run() can still report 401 or 500, because the response handler just
// copies the status.
constexpr ResponseDescriptor okOnly[] = { { 200, ContentKind::json } };
const OperationDescriptor refreshOperation { "refresh_api_auth_refresh_post", "POST",
    "/api/auth/refresh", okOnly };

// Token sources that record how often they were asked. Plain coroutines taking their state as a
// parameter, so no lambda capture is referenced from a frame.
struct Tokens
{
    // An absent value and an empty string are separate inputs here; the tests expect both to count
    // as no token.
    std::optional<QString> current;
    std::optional<QString> refreshed;
    int currentCalls = 0;
    int refreshCalls = 0;
};

QCoro::Task<std::optional<QString>> currentOf(std::shared_ptr<Tokens> tokens)
{
    ++tokens->currentCalls;
    std::optional<QString> token = tokens->current;
    co_return token;
}

QCoro::Task<std::optional<QString>> refreshOf(std::shared_ptr<Tokens> tokens)
{
    ++tokens->refreshCalls;
    std::optional<QString> token = tokens->refreshed;
    co_return token;
}

struct MiddlewareSetup
{
    std::shared_ptr<Tokens> tokens = std::make_shared<Tokens>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();

    // Sends one call with one scripted answer per status and returns the status the caller ends up
    // with. Statuses { 401, 200 } give 200 if the middleware retried and 401 if it did not. An
    // empty body means the request is sent without one.
    int run(const QList<int>& statuses, const QByteArray& body = {})
    {
        QList<FakeTransport::Answer> answers;
        for (int status : statuses)
            answers.append(FakeTransport::json(status, R"({"ok": true})"));
        transport->setAnswers(answers);
        // A copy of the pointer is captured rather than this, so the callbacks own the token state
        // they use.
        auto t = tokens;
        auto middleware = std::make_shared<BearerAuthMiddleware>(
            [t] { return currentOf(t); }, [t] { return refreshOf(t); });
        OperationRuntime runtime(
            QUrl(QStringLiteral("http://127.0.0.1:1")), {}, transport, { middleware });
        // Stays 0 if the response handler is not reached.
        int status = 0;
        GeneratedClientTest::await(runtime.send(
            refreshOperation,
            [&](RequestBuilder& request) {
                if (!body.isEmpty())
                    request.setJsonBody(QJsonDocument::fromJson(body).object());
            },
            [&](const ReceivedResponse& response) { status = response.response.status; }));
        return status;
    }

    // Attempts count from 0, and the index must be below the number of requests sent. The result
    // is empty when the field is absent, which differs from an empty field.
    std::optional<QByteArray> authorization(int attempt) const
    {
        return transport->sent().at(attempt).request.headerFields.value("Authorization");
    }
};

} // namespace

TEST(BearerAuthMiddleware, AttachesTheCurrentToken)
{
    MiddlewareSetup s;
    s.tokens->current = QStringLiteral("abc");
    EXPECT_EQ(s.run({ 200 }), 200);
    ASSERT_EQ(s.transport->sent().size(), 1);
    EXPECT_EQ(s.authorization(0), "Bearer abc");
    EXPECT_EQ(s.tokens->refreshCalls, 0);
}

TEST(BearerAuthMiddleware, NoTokenSendsNoField)
{
    for (const std::optional<QString>& token :
        { std::optional<QString>(), std::optional(QString()) }) {
        MiddlewareSetup s;
        // With an empty string, a plain concatenation would send a bare "Bearer " field; no field
        // at all is expected.
        s.tokens->current = token;
        s.run({ 200 });
        EXPECT_FALSE(s.authorization(0).has_value());
    }
}

TEST(BearerAuthMiddleware, RefreshesOnceAndRetriesOnceAfter401)
{
    MiddlewareSetup s;
    s.tokens->current = QStringLiteral("old");
    s.tokens->refreshed = QStringLiteral("new");
    EXPECT_EQ(s.run({ 401, 200 }, R"({"email": "a@b.c"})"), 200);
    ASSERT_EQ(s.transport->sent().size(), 2);
    EXPECT_EQ(s.authorization(0), "Bearer old");
    EXPECT_EQ(s.authorization(1), "Bearer new");
    // The retry must replace the old field: adding a second one would send both tokens.
    EXPECT_EQ(s.transport->sent().at(1).request.headerFields.count("Authorization"), 1);
    // The retry sends the same bytes.
    EXPECT_TRUE(s.transport->sent().at(1).body.has_value());
    EXPECT_EQ(s.transport->sent().at(1).body, s.transport->sent().at(0).body);
    EXPECT_EQ(s.tokens->refreshCalls, 1);
}

TEST(BearerAuthMiddleware, SecondRejectionIsReturnedAsIs)
{
    MiddlewareSetup s;
    s.tokens->current = QStringLiteral("old");
    // The refreshed token equals the rejected one, and the retry is still expected.
    s.tokens->refreshed = QStringLiteral("old");
    // The 200 in third place would be returned if there were a second retry, so 401 shows that the
    // middleware stopped after two requests.
    EXPECT_EQ(s.run({ 401, 401, 200 }), 401);
    EXPECT_EQ(s.transport->sent().size(), 2);
    EXPECT_EQ(s.tokens->refreshCalls, 1);
}

TEST(BearerAuthMiddleware, NoUsableRefreshReturnsTheFirstAnswer)
{
    for (const std::optional<QString>& refreshed :
        { std::optional<QString>(), std::optional(QString()) }) {
        MiddlewareSetup s;
        s.tokens->refreshed = refreshed;
        // No current token is set, so the first request goes out without the field; its 401 still
        // asks for a refresh.
        EXPECT_EQ(s.run({ 401, 200 }), 401);
        EXPECT_EQ(s.transport->sent().size(), 1);
        EXPECT_EQ(s.tokens->refreshCalls, 1);
    }
}

TEST(BearerAuthMiddleware, OtherFailuresAreNotRetried)
{
    for (int status : { 403, 500 }) {
        MiddlewareSetup s;
        s.tokens->current = QStringLiteral("t");
        s.tokens->refreshed = QStringLiteral("u");
        // The 200 behind the failure acts as a trap: any retry would turn the result into 200.
        EXPECT_EQ(s.run({ status, 200 }), status);
        EXPECT_EQ(s.transport->sent().size(), 1);
        EXPECT_EQ(s.tokens->refreshCalls, 0);
    }
}

TEST(BearerAuthMiddleware, ReplacesAnEarlierAuthorizationField)
{
    MiddlewareSetup s;
    s.tokens->current = QStringLiteral("mine");
    s.transport->setAnswers({ FakeTransport::json(200, "{}") });
    auto t = s.tokens;
    // Called directly, without a runtime, so that the request can already hold an Authorization
    // field when it arrives.
    BearerAuthMiddleware middleware([t] { return currentOf(t); }, [t] { return refreshOf(t); });
    // HTTP field names ignore case, so this lower-case field has to be replaced and not joined by
    // a second one.
    HttpRequest request { "GET", "/x", HttpFields { { "authorization", "Basic zzz" } } };
    auto transport = s.transport;
    // The middleware is a local object; await blocks until the call has ended, so it outlives the
    // coroutine.
    GeneratedClientTest::await(
        middleware.intercept(request, std::nullopt, QUrl(QStringLiteral("http://127.0.0.1:1")),
            QStringLiteral("op"), [transport](HttpRequest r, std::optional<QByteArray> b, QUrl u) {
                return transport->send(
                    std::move(r), std::move(b), std::move(u), QStringLiteral("op"), CancelToken());
            }));
    const auto& sent = s.transport->sent().first().request.headerFields;
    EXPECT_EQ(sent.count("Authorization"), 1);
    EXPECT_EQ(sent.value("Authorization"), "Bearer mine");
}
