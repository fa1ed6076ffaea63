/*
 * Checks the wrappers on their own, with a fake transport in place of the network: how a status
 * and body become a typed result or an error text, and how forgiving the record parsers are. A
 * test sets the next answer on the fixture, awaits a wrapper call, and may then inspect the last
 * request the transport saw. Client and test share that one transport, so the answer has to be set
 * before the call it is meant for. The parser test skips the client and feeds JSON objects in
 * directly.
 */
#include "Await.h"
#include "FakeTransport.h"

#include "API/AgentAPI.h"
#include "API/AuthAPI.h"
#include "API/SessionsAPI.h"
#include "API/VorixAPI.h"
#include "API/VorixAPIClientFactory.h"
#include "API/VorixAPIError.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Vorix;
using GeneratedClientTest::await;

namespace {

struct WrapperFixture
{
    // Must stay declared before client: members are initialised in declaration order, and the
    // client's initialiser uses the transport.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    VorixAPI::Client client = VorixAPIClientFactory::makeClient(
        QUrl(QStringLiteral("https://backend.test")), transport, std::nullopt);

    // Replaces the answer list with a single entry. That entry keeps serving until the next call
    // here, as SessionActions shows with four requests on one answer.
    void answer(int status, const QByteArray& body)
    {
        transport->setAnswers({ FakeTransport::json(status, body) });
    }
};

template <typename Task> QString reasonOf(Task task)
{
    try {
        await(std::move(task));
    } catch (const VorixAPIError& error) {
        EXPECT_EQ(error.kind(), VorixAPIError::Kind::unexpectedAuthResponse);
        return error.text();
    }
    // A call that succeeds is recorded as a failure without ending the test, so the remaining
    // cases still run.
    ADD_FAILURE() << "no VorixAPIError";
    return {};
}

} // namespace

TEST(Wrappers, AuthOutcomes)
{
    WrapperFixture f;
    const AuthAPI auth(f.client);
    f.answer(200, R"({"access_token": "tok", "owner": "me"})");
    EXPECT_EQ(await(auth.login(QStringLiteral("a@b.c"), QStringLiteral("pw"))).accessToken,
        QStringLiteral("tok"));
    // Comparing the whole object also catches an extra field in the login body.
    EXPECT_EQ(QJsonDocument::fromJson(*f.transport->sent().last().body).object(),
        QJsonObject({ { QStringLiteral("email"), QStringLiteral("a@b.c") },
            { QStringLiteral("password"), QStringLiteral("pw") } }));

    const struct
    {
        int status;
        // The wrappers return different result types, so each lambda awaits its call and drops the
        // result to fit one signature. The lambdas capture nothing, and the AuthAPI they refer to
        // lives in the test body for the whole loop.
        std::function<QCoro::Task<void>(const AuthAPI&)> call;
        QString reason;
    } cases[] = {
        { 422,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                auto call = a.login(QString(), QString());
                co_await std::move(call);
            },
            QStringLiteral("validation_error") },
        { 401,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                auto call = a.login(QString(), QString());
                co_await std::move(call);
            },
            QStringLiteral("HTTP 401") },
        { 200,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                auto call = a.register_(QString(), QString());
                co_await std::move(call);
            },
            QStringLiteral("HTTP 200") },
        { 422,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                // The same 422 that login reports as validation_error is plain "HTTP 422" here;
                // the mapping depends on the operation.
                auto call = a.me();
                co_await std::move(call);
            },
            QStringLiteral("HTTP 422") },
        { 422,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                auto call = a.refresh();
                co_await std::move(call);
            },
            QStringLiteral("HTTP 422") },
        { 500,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                auto call = a.clientCompat();
                co_await std::move(call);
            },
            QStringLiteral("HTTP 500") },
        { 422,
            [](const AuthAPI& a) -> QCoro::Task<void> {
                auto call = a.devLoginEmail(QString());
                co_await std::move(call);
            },
            QStringLiteral("validation_error") },
    };
    for (const auto& c : cases) {
        // Every case gets the same body, so only the call and the status can cause a different
        // reason.
        f.answer(c.status, R"({"detail": []})");
        EXPECT_EQ(reasonOf(c.call(auth)), c.reason) << c.reason.toStdString();
    }

    // A valid is_staff of false wins over isStaff. The number among the roles empties the whole
    // list instead of being skipped, and authenticated, being absent, becomes true.
    f.answer(200, R"({"owner": "o", "is_staff": false, "isStaff": true, "roles": ["a", 1]})");
    const AuthMeResponse me = await(auth.me());
    EXPECT_EQ(me, (AuthMeResponse { QStringLiteral("o"), std::nullopt, false, {}, true }));
}

TEST(Wrappers, TolerantRecords)
{
    const auto object = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    // The camelCase name is the fallback when the snake_case one is null or, as in the next check,
    // has the wrong type.
    EXPECT_TRUE(
        AuthMeResponse::fromJSONObject(object(R"({"is_staff": null, "isStaff": true})")).isStaff);
    EXPECT_TRUE(
        AuthMeResponse::fromJSONObject(object(R"({"is_staff": "x", "isStaff": true})")).isStaff);
    EXPECT_FALSE(
        AuthMeResponse::fromJSONObject(object(R"({"authenticated": false})")).authenticated);
    EXPECT_TRUE(AuthMeResponse::fromJSONObject({}).authenticated);

    // A number isn't taken as a boolean, so blocked stays false despite the 1.
    const ClientCompatResponse compat
        = ClientCompatResponse::fromJSONObject(object(R"({"minVersion": "1.2", "blocked": 1})"));
    EXPECT_EQ(compat.minVersion, QStringLiteral("1.2"));
    EXPECT_FALSE(compat.blocked);

    const DevAuthConfig config = DevAuthConfig::fromJSONObject(
        object(R"({"enabled": true, "allowed_emails": null, "allowedEmails": ["a@b.c"]})"));
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.allowedEmails, QStringList { QStringLiteral("a@b.c") });
}

TEST(Wrappers, SessionActions)
{
    WrapperFixture f;
    const SessionsAPI sessions(f.client);
    // The four actions accept this body although it has none of their fields; a 200 is enough.
    f.answer(200, R"({"anything": [1, 2]})");
    await(sessions.archiveSession(QStringLiteral("s/1")));
    EXPECT_EQ(f.transport->sent().last().request.path, "/api/agent/sessions/s%2F1/archive");
    await(sessions.cancelSession(QStringLiteral("s1")));
    await(sessions.restoreSession(QStringLiteral("s1")));
    await(sessions.deleteSession(QStringLiteral("s1")));
    EXPECT_EQ(f.transport->sent().last().request.method, "DELETE");

    f.answer(200, R"({"id": "s1"})");
    // The reason is built from the status even when that is a success code, so a refused 200 reads
    // "HTTP 200".
    EXPECT_EQ(reasonOf(sessions.createSession()), QStringLiteral("HTTP 200"));
    f.answer(404, "{}");
    EXPECT_EQ(reasonOf(sessions.archiveSession(QStringLiteral("s1"))), QStringLiteral("HTTP 404"));
    f.answer(422, "{}");
    EXPECT_EQ(reasonOf(sessions.listSessions(10)), QStringLiteral("validation_error"));
    EXPECT_EQ(f.transport->sent().last().request.path, "/api/agent/sessions?limit=10");

    // A null address is refused while the client is being made, before there is anything to call.
    EXPECT_THROW(VorixAPIClientFactory::makeClient(QString()), VorixAPIError);
    EXPECT_STREQ(VorixAPI::moduleName, "VorixAPI");
}
