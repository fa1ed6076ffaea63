/*
 * Drives the auth and session wrappers through a real client against the shared test backend,
 * checking both the result the caller gets and the requests that arrived. A test first sets
 * routes, then awaits a wrapper call through value or reason, and last reads the recorded
 * requests. Refresh behaviour runs through a TokenState shared by the test and the client's two
 * token sources, so a test can swap tokens between calls and count refreshes. Routes must be in
 * place before the call that uses them.
 */
#include "Await.h"
#include "support/TestBackend.h"

#include "API/AuthAPI.h"
#include "API/SessionsAPI.h"
#include "API/VorixAPIClientFactory.h"
#include "API/VorixAPIError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;
using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// Token sources over shared state: plain coroutines, never capturing coroutine
// lambdas.
struct TokenState
{
    QString current;
    // What the next refresh will hand out and store as current.
    QString refreshed;
    int refreshes = 0;
};

// The state comes in by value, so the coroutine frame owns a share of it and it outlives any
// suspension. A capture would live in the lambda object, which may be gone by the time the
// coroutine resumes.
QCoro::Task<std::optional<QString>> currentTokenOf(std::shared_ptr<TokenState> state)
{
    std::optional<QString> token = state->current;
    co_return token;
}

QCoro::Task<std::optional<QString>> refreshTokenOf(std::shared_ptr<TokenState> state)
{
    ++state->refreshes;
    // Storing the new token lets later requests start with it and need no refresh of their own.
    state->current = state->refreshed;
    std::optional<QString> token = state->refreshed;
    co_return token;
}

class WrappersBackend : public ::testing::Test
{
protected:
    // One backend instance serves all tests here, so each starts by resetting it.
    void SetUp() override { backend().reset(); }
    static TestBackend& backend() { return TestBackend::shared(); }

    VorixAPI::Client client(std::shared_ptr<TokenState> tokens = {})
    {
        const QString url = backend().baseUrl().toString();
        // Without a state the client gets an empty fixed token and no refresh source; its requests
        // carry no Authorization header.
        if (!tokens)
            return VorixAPIClientFactory::makeClient(url, std::optional<QString>());
        // These lambdas capture but aren't coroutines: they only call one and pass its task on.
        return VorixAPIClientFactory::makeClient(
            url, [tokens] { return currentTokenOf(tokens); },
            [tokens] { return refreshTokenOf(tokens); });
    }

    template <typename T> static T value(QCoro::Task<T> task)
    {
        return GeneratedClientTest::await(std::move(task));
    }

    template <typename T> static QString reason(QCoro::Task<T> task)
    {
        try {
            GeneratedClientTest::await(std::move(task));
        } catch (const VorixAPIError& apiError) {
            return apiError.text();
        } catch (...) {
        }
        // Reached after a foreign exception and also when the task succeeds; the text matches no
        // expected reason, so the comparison fails either way.
        return QStringLiteral("<other error>");
    }
};

} // namespace

TEST_F(WrappersBackend, SignInRegisterAndMe)
{
    backend().route(
        "POST", "/api/auth/login", BackendReply::json(R"({"access_token": "t1", "owner": "o"})"));
    backend().route("POST", "/api/auth/register",
        BackendReply::json(R"({"access_token": "t2", "owner": "o", "user_id": "u"})", 201));
    backend().route(
        "GET", "/api/auth/me", BackendReply::json(R"({"email": "a@b.c", "roles": ["admin"]})"));
    backend().route("GET", "/api/client-compat", BackendReply::json(R"({"min_version": "1.0"})"));
    const AuthAPI auth(client());

    EXPECT_EQ(value(auth.login(QStringLiteral("a@b.c"), QStringLiteral("pw"))).accessToken,
        QStringLiteral("t1"));
    const auto login = backend().requests("/api/auth/login").first();
    EXPECT_EQ(login.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(login.header("Accept"), "application/json");
    EXPECT_FALSE(login.header("Authorization").has_value());
    EXPECT_EQ(QJsonDocument::fromJson(login.body).object().value(QStringLiteral("password")),
        QStringLiteral("pw"));

    EXPECT_EQ(value(auth.register_(QStringLiteral("a@b.c"), QStringLiteral("pw"))).userId,
        QStringLiteral("u"));
    EXPECT_EQ(value(auth.me()).roles, QStringList { QStringLiteral("admin") });
    EXPECT_EQ(value(auth.clientCompat()).minVersion, QStringLiteral("1.0"));

    // Routing the same method and path again replaces the earlier answer.
    backend().route("POST", "/api/auth/login", BackendReply::json(R"({"detail": []})", 422));
    EXPECT_EQ(reason(auth.login(QString(), QString())),
        QStringLiteral("validation_error"));
    // The same body was accepted with 201 above. With 200 it is refused, so the status decides and
    // not the content.
    backend().route("POST", "/api/auth/register",
        BackendReply::json(R"({"access_token": "t2", "owner": "o", "user_id": "u"})"));
    EXPECT_EQ(reason(auth.register_(QString(), QString())),
        QStringLiteral("HTTP 200"));
}

TEST_F(WrappersBackend, RefreshCarriesTheFixedTokenAndNeverRetries)
{
    backend().route("POST", "/api/auth/refresh", BackendReply::json(R"({"detail": "no"})", 401));
    // A fixed token comes without a refresh source, so the 401 is final and exactly one request is
    // recorded.
    const AuthAPI auth(VorixAPIClientFactory::makeClient(
        backend().baseUrl().toString(), std::optional(QStringLiteral("old"))));
    EXPECT_EQ(reason(auth.refresh()), QStringLiteral("HTTP 401"));
    const auto requests = backend().requests("/api/auth/refresh");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().header("Authorization"), "Bearer old");
    EXPECT_EQ(requests.first().body, QByteArray());
    EXPECT_FALSE(requests.first().header("Content-Type").has_value());
}

TEST_F(WrappersBackend, SessionActionsRetryOnceAfter401)
{
    // One timestamp has fractional seconds and the other has none; the answer must be accepted
    // with both.
    const QByteArray session =
        R"({"id": "s1", "title": "New", "created_at": "2026-01-01T00:00:00Z",
        "updated_at": "2026-01-01T00:00:00.250Z"})";
    backend().requireBearer(
        "POST", "/api/agent/sessions", "fresh", BackendReply::json(session, 201));
    // The routes use the escaped form because the id "s 1" goes out as s%201.
    for (const QByteArray action : { "archive", "cancel", "restore" })
        backend().requireBearer("POST", "/api/agent/sessions/s%201/" + action, "fresh",
            BackendReply::json(R"({"ok": true})"));
    backend().requireBearer(
        "DELETE", "/api/agent/sessions/s%201", "fresh", BackendReply::json("{}"));

    auto tokens = std::make_shared<TokenState>();
    // The backend wants "fresh", so the first call fails with "stale", refreshes once and is sent
    // again.
    tokens->current = QStringLiteral("stale");
    tokens->refreshed = QStringLiteral("fresh");
    const SessionsAPI sessions(client(tokens));

    const auto created = value(sessions.createSession(QStringLiteral("chat")));
    EXPECT_EQ(created.id, QStringLiteral("s1"));
    EXPECT_EQ(tokens->refreshes, 1);
    const auto createRequests = backend().requests("/api/agent/sessions");
    ASSERT_EQ(createRequests.size(), 2);
    EXPECT_EQ(createRequests.at(0).header("Authorization"), "Bearer stale");
    EXPECT_EQ(createRequests.at(1).header("Authorization"), "Bearer fresh");
    // The retry must repeat the whole body, not just the headers.
    EXPECT_EQ(createRequests.at(0).body, createRequests.at(1).body);
    EXPECT_EQ(
        QJsonDocument::fromJson(createRequests.at(1).body).object().value(QStringLiteral("type")),
        QStringLiteral("chat"));

    // The first call left "fresh" in the shared state, so these four succeed at once and the
    // refresh count stays at 1.
    value(sessions.archiveSession(QStringLiteral("s 1")));
    value(sessions.cancelSession(QStringLiteral("s 1")));
    value(sessions.restoreSession(QStringLiteral("s 1")));
    value(sessions.deleteSession(QStringLiteral("s 1")));
    EXPECT_EQ(tokens->refreshes, 1);
    const auto archive = backend().requests("/api/agent/sessions/s%201/archive");
    ASSERT_EQ(archive.size(), 1);
    EXPECT_FALSE(archive.first().header("Content-Type").has_value());

    // A second 401 after the refresh is the caller's answer.
    tokens->refreshed = QStringLiteral("still-wrong");
    // Putting the stale token back forces the first 401; the refresh then yields a token the
    // backend refuses too.
    tokens->current = QStringLiteral("stale");
    EXPECT_EQ(reason(sessions.archiveSession(QStringLiteral("s 1"))),
        QStringLiteral("HTTP 401"));
    // One refresh from createSession and one from this call: the second 401 starts no further
    // round.
    EXPECT_EQ(tokens->refreshes, 2);
}
