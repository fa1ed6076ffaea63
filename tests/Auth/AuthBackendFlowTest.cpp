// The controller with the application's authentication API against the local test backend:
// what goes over the wire for sign-in, restore, refresh and sign-out.
#include "App/GeneratedAuthAPIClient.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Auth/KeychainTokenStore.h"
#include "Support/UserDefaults.h"

#include "AuthTestWait.h"
#include "support/EventLoopTurns.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// A successful login and a successful refresh both hand out tok-new, so a test that finds it in
// the state or the store knows that the new grant replaced tok-old or the empty store.
const QByteArray grantBody = R"({"access_token":"tok-new","owner":"user:1","token_type":"bearer"})";
const QByteArray meBody = R"({"owner":"user:1","email":"ada@example.com","roles":["user"]})";

// A secret store without a session bus: every write fails the way the keychain library reports
// it, with its own "Could not connect" message.
class BusLessTokenStore : public InMemoryTokenStore
{
public:
    QCoro::Task<void> saveToken(QString) override
    {
        throw KeychainTokenStore::failure(QKeychain::NoBackendAvailable,
            QStringLiteral("Could not connect to the D-Bus session bus."));
        // This line is not reached, but its co_return makes the function a coroutine. The
        // exception is therefore kept in the task and comes out where the caller awaits it, as
        // with a real store, instead of being thrown by the call itself.
        co_return;
    }
};

class AuthBackendFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The backend is shared by the tests, so routes and recorded requests of the previous one
        // are dropped first. Otherwise the request counts below would include foreign requests.
        backend().reset();
        // The controller asks for compatibility alongside the current user, so this route is there
        // for every test, whatever else it sets up.
        backend().route("GET", "/api/client-compat", BackendReply::json(R"({"blocked":false})"));
        m_mirror = AgentCredentialMirror::atStateFolder(
            VorixTest::temporaryFolder() + QStringLiteral("/state"));
    }

    static TestBackend& backend() { return TestBackend::shared(); }

    // Waits for what the controller finishes on later turns of the event loop or on other
    // threads: a condition, never a fixed time (the bound is for a hung run only).
    template <typename Condition> static bool eventually(Condition condition)
    {
        // Returns false when the bound is reached, so callers have to check the result. The event
        // loop keeps running during the wait, which lets the controller's queued work go on.
        return QTest::qWaitFor(condition, 60000);
    }

    // `stored`: a token kept as issued by the test backend to "user:1".
    std::unique_ptr<AuthController> make(std::optional<QString> stored)
    {
        // The token is stored together with this backend's URL because a restore sends a token
        // only to the backend recorded with it. A bare token would be dropped without a request.
        auto store = stored ? std::make_unique<InMemoryTokenStore>(StoredToken {
                         *stored, backend().baseUrl().toString(), QStringLiteral("user:1") })
                            : std::make_unique<InMemoryTokenStore>();
        // The controller takes ownership of the store, and m_store merely borrows it.
        // storedToken() may therefore be called only while the controller made last is alive; a
        // second make() points m_store at the new store.
        m_store = store.get();
        auto controller = std::make_unique<AuthController>(&GeneratedAuthAPIClient::make,
            std::move(store), backend().baseUrl().toString(), m_mirror);
        // Without approval the controller writes no credentials file, and the checks on the mirror
        // would have nothing to see.
        controller->setAgentApproved(true);
        return controller;
    }

    std::optional<QString> storedToken() const { return AuthTest::tokenIn(*m_store); }

    static std::optional<QByteArray> bearerOf(const VorixTest::RecordedRequest& request)
    {
        // Empty when the request carried no Authorization header, which is different from a header
        // with an empty value.
        return request.header("Authorization");
    }

    InMemoryTokenStore* m_store = nullptr;
    // Kept by the fixture so that tests can look at the file themselves. Controllers receive a
    // copy of the optional, or std::nullopt in the tests that need no mirror.
    std::optional<AgentCredentialMirror> m_mirror;
};

} // namespace

TEST_F(AuthBackendFlowTest, SignInSendsTheFormAndKeepsTheToken)
{
    backend().route("POST", "/api/auth/login", BackendReply::json(grantBody));
    backend().route("GET", "/api/auth/me", BackendReply::json(meBody));
    auto controller = make(std::nullopt);
    AuthTest::wait(controller->awaitInitialRestore());
    // With no stored token, the start-up restore has nothing to validate and must not contact the
    // backend at all. This also means that the requests counted below belong to the sign-in.
    EXPECT_TRUE(backend().requests().isEmpty());

    EXPECT_TRUE(AuthTest::wait(
        controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pass word"))));
    const auto logins = backend().requests("/api/auth/login");
    ASSERT_EQ(logins.size(), 1);
    // Both sides are parsed before they are compared, so key order and spacing in the body do not
    // matter.
    EXPECT_EQ(QJsonDocument::fromJson(logins.first().body),
        QJsonDocument::fromJson(R"({"email": "ada@example.com", "password": "pass word"})"));
    // The login itself goes out without a token. The user query that follows must carry the one
    // just granted, which shows that the new token is in use before the sign-in reports success.
    EXPECT_FALSE(bearerOf(logins.first()).has_value());
    const auto me = backend().requests("/api/auth/me");
    ASSERT_EQ(me.size(), 1);
    EXPECT_EQ(bearerOf(me.first()), QByteArray("Bearer tok-new"));
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_EQ(controller->state().roles, QStringList { QStringLiteral("user") });
    EXPECT_EQ(storedToken(), QStringLiteral("tok-new"));
    EXPECT_TRUE(QFile::exists(m_mirror->credentialsURL()));
}

// Two failures in a row on one controller: an answer the backend refuses as invalid, then no
// connection at all. The second message must replace the first, and the typed email stays in the
// state so that the form can keep it.
TEST_F(AuthBackendFlowTest, SignInAnsweredWith422OrUnreachable)
{
    backend().route("POST", "/api/auth/login",
        BackendReply::json(R"({"detail":[{"loc":["body"],"msg":"x","type":"y"}]})", 422));
    auto controller = make(std::nullopt);
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_FALSE(
        AuthTest::wait(controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("x"))));
    EXPECT_EQ(controller->state().lastError,
        QStringLiteral("Some fields look wrong. Double-check and try again."));
    EXPECT_EQ(controller->state().email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(controller->state().loading);

    // Nothing listens on the discard port of loopback.
    controller->setBaseURL(QStringLiteral("http://127.0.0.1:9"));
    EXPECT_FALSE(
        AuthTest::wait(controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("x"))));
    EXPECT_EQ(controller->state().lastError,
        QStringLiteral("Could not reach Vorix. Check the backend URL and your network."));
}

TEST_F(AuthBackendFlowTest, SignInEndsAtItsDeadlineHoweverSlowlyTheAnswerComes)
{
    // One byte every 50 ms never lets the transfer go idle; without an overall deadline the
    // sign-in would read "Signing in..." until the last of them, 20 s on.
    QList<VorixTest::StreamChunk> drip;
    // 400 chunks at 50 ms each make the 20 s. The 800 ms limit given to the client below runs out
    // after roughly 16 of them.
    for (int i = 0; i < 400; ++i)
        drip.append({ " ", 50 });
    // Leading spaces are legal in JSON, so the complete body would parse as a valid grant. The
    // sign-in can thus fail only because of the time it takes, not because of what arrives.
    drip.append({ grantBody, 0 });
    BackendReply trickle = BackendReply::eventStream(drip);
    // The chunks need the event-stream reply for their delays, but the client must see an ordinary
    // JSON answer, so the content type is replaced.
    trickle.contentType = "application/json";
    backend().route("POST", "/api/auth/login", trickle);
    auto store = std::make_unique<InMemoryTokenStore>(std::nullopt);
    // Built by hand instead of through make(), because the client factory has to pass its own
    // short deadline. The cancel token is handed on unchanged, so the controller can still abort
    // the request.
    AuthController controller(
        [](const QString& baseURL, const std::optional<QString>& token,
            const Vorix::CancelToken& cancel) -> std::unique_ptr<AuthAPIClient> {
            return std::make_unique<GeneratedAuthAPIClient>(
                QUrl(baseURL), token, cancel, std::chrono::milliseconds(800));
        },
        std::move(store), backend().baseUrl().toString(), std::nullopt);
    AuthTest::wait(controller.awaitInitialRestore());
    EXPECT_FALSE(
        AuthTest::wait(controller.signIn(QStringLiteral("ada@example.com"), QStringLiteral("x"))));
    EXPECT_FALSE(controller.state().loading);
    EXPECT_FALSE(controller.state().authenticated);
    EXPECT_EQ(controller.state().lastError,
        QStringLiteral("Vorix did not answer. Check the backend URL and your network, then try "
                       "again."));
    // One request shows that running into the deadline ends the sign-in and does not start another
    // attempt.
    EXPECT_EQ(backend().requests("/api/auth/login").size(), 1);
}

// The backend accepts the login and the secret store then refuses the token. The store's text says
// "Could not connect", so a mapping that looked at the words alone would blame the network; the
// expected message is the general one.
TEST_F(AuthBackendFlowTest, FailedTokenSaveIsNotReportedAsANetworkFailure)
{
    backend().route("POST", "/api/auth/login", BackendReply::json(grantBody));
    AuthController controller(&GeneratedAuthAPIClient::make, std::make_unique<BusLessTokenStore>(),
        backend().baseUrl().toString(), std::nullopt);
    AuthTest::wait(controller.awaitInitialRestore());
    EXPECT_FALSE(
        AuthTest::wait(controller.signIn(QStringLiteral("ada@example.com"), QStringLiteral("x"))));
    // The request did reach the backend, so the failure below comes from after the answer.
    EXPECT_EQ(backend().requests("/api/auth/login").size(), 1);
    EXPECT_EQ(controller.state().lastError, QStringLiteral("Something went wrong. Try again."));
    EXPECT_FALSE(controller.state().authenticated);
}

TEST_F(AuthBackendFlowTest, RestoreValidatesTheStoredToken)
{
    // This route answers with the user only if the request bears tok-stored, so a restore that
    // sent no token or a different one would not end up authenticated.
    backend().requireBearer("GET", "/api/auth/me", "tok-stored", BackendReply::json(meBody));
    auto controller = make(QStringLiteral("tok-stored"));
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_FALSE(controller->state().loading);
    EXPECT_EQ(controller->state().email, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(controller->clientCompat().has_value());
    // A token the backend accepts is kept as it is; refreshing is left for a rejected one.
    EXPECT_TRUE(backend().requests("/api/auth/refresh").isEmpty());
}

TEST_F(AuthBackendFlowTest, RejectedTokenIsRefreshedOrExpires)
{
    // Refresh accepted: the new token is used from then on.
    backend().requireBearer("GET", "/api/auth/me", "tok-new", BackendReply::json(meBody));
    // The stored tok-old is refused by the user query, which wants tok-new, but accepted here. The
    // restore therefore has to go from query to refresh and back to the query with the new token.
    backend().requireBearer("POST", "/api/auth/refresh", "tok-old", BackendReply::json(grantBody));
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_EQ(controller->state().token, QStringLiteral("tok-new"));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-new"));
    const auto refreshes = backend().requests("/api/auth/refresh");
    ASSERT_EQ(refreshes.size(), 1);
    // The old token travels in the Authorization header, so the refresh has no body and must not
    // announce a content type for one.
    EXPECT_TRUE(refreshes.first().body.isEmpty());
    EXPECT_FALSE(refreshes.first().header("Content-Type").has_value());

    // Refresh rejected: the session ends.
    backend().reset();
    backend().route(
        "GET", "/api/auth/me", BackendReply::json(R"({"detail":"invalid_token"})", 401));
    backend().route(
        "POST", "/api/auth/refresh", BackendReply::json(R"({"detail":"invalid_token"})", 401));
    // The first controller is still alive, but from here on storedToken() reads the store of this
    // second one.
    auto expired = make(QStringLiteral("tok-old"));
    AuthTest::wait(expired->awaitInitialRestore());
    EXPECT_FALSE(expired->state().authenticated);
    EXPECT_EQ(expired->state().lastError, QStringLiteral("Session expired"));
    // The state changes first, while the removal from the store finishes on a later turn. Both
    // places are therefore polled together instead of being checked once.
    EXPECT_TRUE(eventually([&] {
        return storedToken() == std::nullopt && !QFile::exists(m_mirror->credentialsURL());
    })) << "the stored token and its mirror are removed";
}

// A 503 says nothing about the token itself. The caller gets the old token back to go on with, the
// session stays, and the error is merely shown; compare the 401 above, which ends the session.
TEST_F(AuthBackendFlowTest, TransientRefreshFailureKeepsTheSession)
{
    backend().route("GET", "/api/auth/me", BackendReply::json(meBody));
    backend().route("POST", "/api/auth/refresh", BackendReply::json(R"({"detail":"busy"})", 503));
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), QStringLiteral("tok-old"));
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_EQ(controller->state().lastError,
        QStringLiteral("The Vorix backend is starting up. Try again in a moment."));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-old"));
}

TEST_F(AuthBackendFlowTest, TenConcurrentRefreshesSendOneRequest)
{
    backend().route("GET", "/api/auth/me", BackendReply::json(meBody));
    BackendReply slow = BackendReply::json(grantBody);
    // The delay keeps the first refresh unanswered while the other nine callers arrive. With an
    // instant answer they might come after it and rightly send requests of their own.
    slow.delayMs = 150;
    backend().route("POST", "/api/auth/refresh", slow);
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());

    const auto provider = controller->makeRefreshTokenProvider();
    std::vector<std::optional<QString>> results;
    // The coroutine lambda is kept in a named variable because its body reads the captures through
    // the lambda object, which must outlive every suspension.
    auto many = [&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is created, so all ten refreshes are under way
        // before the first is awaited.
        std::vector<QCoro::Task<std::optional<QString>>> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back(provider());
        for (auto& task : tasks)
            results.push_back(co_await task);
    };
    AuthTest::wait(many());
    EXPECT_EQ(backend().requests("/api/auth/refresh").size(), 1);
    ASSERT_EQ(results.size(), 10u);
    for (const auto& result : results)
        EXPECT_EQ(result, QStringLiteral("tok-new"));
}

TEST_F(AuthBackendFlowTest, SignOutDuringARefreshStaysSignedOut)
{
    backend().route("GET", "/api/auth/me", BackendReply::json(meBody));
    backend().route("POST", "/api/auth/refresh", BackendReply::json(grantBody));
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());

    // The new token is on its way back when the user signs out.
    backend().hold("POST", "/api/auth/refresh", 1);
    // A starting value the controller cannot produce, so that the empty result checked below
    // proves the refresh really finished and assigned it.
    std::optional<QString> result = QStringLiteral("unset");
    auto run = [&]() -> QCoro::Task<void> { result = co_await controller->refreshAccessToken(); };
    // The task is held and not awaited yet: the refresh runs up to its request, and the test goes
    // on to sign out in the meantime.
    QCoro::Task<void> refreshing = run();
    // Waits until the request has arrived at the backend and is held there. Signing out any
    // earlier could cancel the refresh before it was sent, and the late answer would not be
    // tested.
    ASSERT_TRUE(eventually([] { return backend().held("POST", "/api/auth/refresh") == 1; }));
    controller->signOut();
    backend().release("POST", "/api/auth/refresh");
    // The refresh has to come to its end before the checks, since its late grant is what could
    // sign the user in again.
    AuthTest::wait(std::move(refreshing));
    EXPECT_TRUE(eventually([&] { return storedToken() == std::nullopt; }));
    // What the late answer could still start has run.
    ASSERT_TRUE(VorixTest::runPostedWork());
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(controller->state().authenticated);
    EXPECT_EQ(controller->state().token, std::nullopt);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(QFile::exists(m_mirror->credentialsURL()));
}

namespace {

// Why the Secret Service of the test session cannot keep an item, if it cannot.
std::optional<std::string> secretServiceMissing(const QString& service)
{
    // Checked before the keychain is used, so that a session without a bus is skipped with a hint
    // on how to get one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return "no D-Bus session bus (scripts/test starts one with a Secret Service)";
    try {
        // Finding a bus is not enough, because the service may be missing or locked. A real save
        // and delete under the test's own service name proves that it works and leaves no item
        // behind for the first start.
        KeychainTokenStore probe(service);
        AuthTest::wait(probe.saveToken(QStringLiteral("probe")));
        AuthTest::wait(probe.deleteToken());
    } catch (const std::exception& error) {
        return std::string("no usable Secret Service: ") + error.what();
    }
    return std::nullopt;
}

// A new random name per call keeps these tests apart from items left by an earlier or parallel
// run, and from the item of an installed application.
QString freshRestartService()
{
    return QStringLiteral("com.vorix.auth.restart-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What the item of `service` holds once a removal asked for has taken effect: the keyring forgets
// on its own time, so it is asked again until it has (or a minute has passed).
std::optional<QString> itemOnceForgotten(const QString& service)
{
    KeychainTokenStore check(service);
    const QDeadlineTimer patience(60000);
    std::optional<QString> kept = AuthTest::wait(check.readToken());
    while (kept && !patience.hasExpired()) {
        QTest::qWait(50);
        kept = AuthTest::wait(check.readToken());
    }
    // Empty once the item is gone. After the deadline it is the token last read, so the caller's
    // comparison fails and shows what was still there.
    return kept;
}

} // namespace

TEST_F(AuthBackendFlowTest, SignedInSessionSurvivesARestartWithoutTyping)
{
    const QString service = freshRestartService();
    if (const auto missing = secretServiceMissing(service))
        GTEST_SKIP() << *missing;

    backend().route("POST", "/api/auth/login", BackendReply::json(grantBody));
    backend().requireBearer("GET", "/api/auth/me", "tok-new", BackendReply::json(meBody));
    // Declared before the controllers, which hold a plain pointer to it: locals are destroyed in
    // reverse order, so the settings outlive them.
    Vorix::UserDefaults defaults(VorixTest::temporaryFolder() + QStringLiteral("/defaults.ini"));
    const auto start = [&] {
        // No configured backend: the URL comes from the login form, then from the defaults.
        return std::make_unique<AuthController>(&GeneratedAuthAPIClient::make,
            std::make_unique<KeychainTokenStore>(service), QString(), m_mirror, &defaults);
    };

    auto first = start();
    AuthTest::wait(first->awaitInitialRestore());
    ASSERT_FALSE(first->state().authenticated);
    first->setBaseURL(backend().baseUrl().toString());
    ASSERT_TRUE(
        AuthTest::wait(first->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    // The first controller is gone before the second starts. Whatever the second knows can only
    // come from the keychain, the settings file and the mirror, as after a real restart.
    first.reset();

    auto second = start();
    AuthTest::wait(second->awaitInitialRestore());
    EXPECT_TRUE(second->state().authenticated);
    EXPECT_FALSE(second->state().loading);
    EXPECT_EQ(second->state().token, QStringLiteral("tok-new"));
    // No backend was configured for either start, so this URL must have been kept from the
    // sign-in.
    EXPECT_EQ(second->state().baseURL, backend().baseUrl().toString());
    EXPECT_EQ(second->state().email, QStringLiteral("ada@example.com"));

    second->signOut();
    EXPECT_EQ(itemOnceForgotten(service), std::nullopt);
    EXPECT_FALSE(QFile::exists(m_mirror->credentialsURL()));
}

// Signed in to a backend typed at sign-in, the settings then lost (emptied by a failed save):
// the next start sends the stored token to that backend only, never to the bundle's; a token
// stored without its backend, as older versions kept it, goes to no backend at all and is not
// kept.
TEST_F(AuthBackendFlowTest, TheStoredTokenGoesOnlyToTheBackendThatIssuedIt)
{
    const QString service = freshRestartService();
    if (const auto missing = secretServiceMissing(service))
        GTEST_SKIP() << *missing;
    // A second backend in the role of the one shipped with the application. Having two real
    // servers lets the test prove which of them received the token by looking at their recorded
    // requests.
    TestBackend bundled;
    TestBackend& typed = backend();
    typed.route("POST", "/api/auth/login", BackendReply::json(grantBody));
    typed.requireBearer("GET", "/api/auth/me", "tok-new", BackendReply::json(meBody));
    bundled.route("GET", "/api/client-compat", BackendReply::json(R"({"blocked":false})"));
    const QString settingsFile = VorixTest::temporaryFolder() + QStringLiteral("/defaults.ini");
    std::unique_ptr<Vorix::UserDefaults> defaults;
    const auto start = [&] {
        // Assigning destroys the previous settings object, to which an earlier controller still
        // points. Each controller is therefore reset before start() is called again.
        defaults = std::make_unique<Vorix::UserDefaults>(settingsFile);
        return std::make_unique<AuthController>(&GeneratedAuthAPIClient::make,
            std::make_unique<KeychainTokenStore>(service), bundled.baseUrl().toString(), m_mirror,
            defaults.get());
    };
    const auto tokensAt = [](const TestBackend& at) {
        QList<QByteArray> tokens;
        // Adds one entry per request, an empty one if it bore no token. An empty list thus means
        // that the backend was not contacted at all, which is stronger than saying that it saw no
        // token.
        for (const auto& request : at.requests())
            tokens.append(request.header("Authorization").value_or(QByteArray()));
        return tokens;
    };

    auto first = start();
    AuthTest::wait(first->awaitInitialRestore());
    first->setBaseURL(typed.baseUrl().toString());
    ASSERT_TRUE(
        AuthTest::wait(first->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    first.reset();
    // The settings object is released before its file is emptied, so that it cannot put the old
    // values back afterwards.
    defaults.reset();
    // The settings file is emptied, as a quit on a full disk left it.
    QFile emptied(settingsFile);
    ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    emptied.close();
    // Forgets the requests of the first sign-in, so that the tokens counted below come from the
    // second start. The routes go too and have to be set again.
    typed.reset();
    typed.requireBearer("GET", "/api/auth/me", "tok-new", BackendReply::json(meBody));
    typed.route("GET", "/api/client-compat", BackendReply::json(R"({"blocked":false})"));

    auto second = start();
    AuthTest::wait(second->awaitInitialRestore());
    EXPECT_TRUE(second->state().authenticated);
    EXPECT_EQ(second->state().baseURL, typed.baseUrl().toString());
    EXPECT_EQ(second->state().email, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(tokensAt(typed).contains("Bearer tok-new"));
    EXPECT_EQ(tokensAt(bundled), QList<QByteArray> {}) << "the bundle's backend was asked";
    second.reset();

    // An item as older versions wrote it: the bare token, its backend kept in the settings only.
    AuthTest::wait(KeychainTokenStore(service).saveToken(QStringLiteral("tok-new")));
    // The copy for the local agent is put back as well, to show that refusing the bare token also
    // removes this file.
    m_mirror->write(QStringLiteral("tok-new"));
    typed.reset();
    typed.requireBearer("GET", "/api/auth/me", "tok-new", BackendReply::json(meBody));
    {
        // The scope ends before start() opens the same file, so two settings objects do not work
        // on it at once.
        Vorix::UserDefaults kept(settingsFile);
        kept.setValue(AuthController::baseURLDefaultsKey(), typed.baseUrl().toString());
    }
    auto third = start();
    AuthTest::wait(third->awaitInitialRestore());
    EXPECT_FALSE(third->state().authenticated);
    EXPECT_FALSE(third->state().loading);
    // The login view offers the backend of the last sign-in.
    EXPECT_EQ(third->state().baseURL, typed.baseUrl().toString());
    // Queued work gets its turn before the request lists are compared with empty ones; a request
    // sent slightly later would otherwise go unnoticed.
    ASSERT_TRUE(VorixTest::runPostedWork());
    EXPECT_EQ(tokensAt(typed), QList<QByteArray> {});
    EXPECT_EQ(tokensAt(bundled), QList<QByteArray> {});
    EXPECT_FALSE(QFile::exists(m_mirror->credentialsURL()));
    EXPECT_EQ(itemOnceForgotten(service), std::nullopt);
}
