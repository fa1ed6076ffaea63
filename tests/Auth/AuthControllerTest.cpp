// The controller's flows against a scripted backend: restore and validation, refresh sharing and
// classification, expiry, sign-out while a refresh runs, and the three ways of signing in.
#include "Core/Auth/AuthController.h"
#include "Core/Auth/AuthLatch.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Auth/StoredToken.h"

#include "Support/UserDefaults.h"
#include "Support/VorixError.h"

#include "AuthTestWait.h"
#include "support/EventLoopTurns.h"
#include "support/Screenshot.h"

#include <QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Grant = AuthAPIClient::Grant;
using Me = AuthAPIClient::Me;

// Puts the status into the text, because the controller classifies such failures by their message:
// httpError(401) reads "unexpectedAuthResponse(HTTP 401)" and counts as a rejected session, while
// 502 does not.
Vorix::VorixError httpError(int status)
{
    return Vorix::VorixError(QStringLiteral("unexpectedAuthResponse(HTTP %1)").arg(status));
}

// A backend whose answers each test scripts. Calls can be held open on a gate.
struct ScriptedBackend
{
    // The default answers all succeed, so a test replaces just the one it is about. A function
    // that throws makes the call fail: ScriptedAPI runs it inside its coroutine, and the exception
    // reaches whoever awaits the call.
    std::function<Grant(const QString&, const QString&)> login
        = [](const QString&, const QString&) {
              return Grant { QStringLiteral("tok-login"), QStringLiteral("user:1") };
          };
    std::function<Grant(const QString&, const QString&)> registerAccount
        = [](const QString&, const QString&) {
              return Grant { QStringLiteral("tok-register"), QStringLiteral("user:2") };
          };
    std::function<Grant(const std::optional<QString>&)> refresh
        = [](const std::optional<QString>&) {
              return Grant { QStringLiteral("tok-refreshed"), QStringLiteral("user:1") };
          };
    std::function<Me(const std::optional<QString>&)> me = [](const std::optional<QString>&) {
        Me me;
        me.email = QStringLiteral("ada@example.com");
        me.roles = { QStringLiteral("user") };
        return me;
    };
    std::function<AuthAPIClient::DevConfig()> devConfig = [] {
        return AuthAPIClient::DevConfig { true, {} };
    };

    // While a gate is set, the call waits until the test opens it; a null gate means a 1 ms pause
    // instead. The gate is looked at when a call starts, so it must be set before the call it
    // should hold.
    std::shared_ptr<AuthLatch> refreshGate;
    std::shared_ptr<AuthLatch> meGate;
    // Each counter goes up when its call starts, before any waiting, so a request held on a gate
    // is already counted.
    int loginCalls = 0;
    int refreshCalls = 0;
    int meCalls = 0;
    int compatCalls = 0;
    int devLoginCalls = 0;
    // Filled by the factory in makeHolding(): one entry per client created, not per request. URLs
    // the factory turns down are not listed.
    QStringList baseURLs;
};

// One client for one URL and token. The token is fixed at creation, so a controller that gets a
// new token needs a new client. The scripted backend is borrowed and collects the counts of all
// clients.
class ScriptedAPI : public AuthAPIClient
{
public:
    ScriptedAPI(ScriptedBackend& backend, std::optional<QString> token)
        : m_backend(backend)
        , m_token(std::move(token))
    {
    }

    QCoro::Task<Grant> login(QString email, QString password) override
    {
        ++m_backend.loginCalls;
        // The pause moves the answer to a later turn of the event loop, as with a real request.
        // Tests rely on it to see the loading state while a sign-in is under way.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return m_backend.login(email, password);
    }
    QCoro::Task<Grant> registerAccount(QString email, QString password) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return m_backend.registerAccount(email, password);
    }
    QCoro::Task<Grant> refresh() override
    {
        ++m_backend.refreshCalls;
        if (m_backend.refreshGate)
            co_await AuthLatch::wait(m_backend.refreshGate);
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // The answer is chosen after the wait, so a script changed while the call was held still
        // takes effect.
        co_return m_backend.refresh(m_token);
    }
    QCoro::Task<Me> me() override
    {
        ++m_backend.meCalls;
        if (m_backend.meGate)
            co_await AuthLatch::wait(m_backend.meGate);
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return m_backend.me(m_token);
    }
    QCoro::Task<ClientCompat> clientCompat() override
    {
        ++m_backend.compatCalls;
        ClientCompat compat;
        compat.minVersion = QStringLiteral("0.1.0");
        // Answers without suspending, so a compatibility query is complete as soon as it is made.
        // A test that finds no result in the controller knows that the controller is holding it
        // back.
        co_return compat;
    }
    QCoro::Task<DevConfig> devConfig() override { co_return m_backend.devConfig(); }
    QCoro::Task<Grant> devLoginEmail(QString email) override
    {
        ++m_backend.devLoginCalls;
        co_return Grant { QStringLiteral("tok-dev"), QStringLiteral("dev:") + email };
    }

private:
    ScriptedBackend& m_backend;
    std::optional<QString> m_token;
};

// The in-memory store, whose saves fail while `failSaves` is set (a locked or missing keyring).
class SaveFailingTokenStore : public InMemoryTokenStore
{
public:
    using InMemoryTokenStore::InMemoryTokenStore;
    // Can be switched in the middle of a test through m_store. Reads and deletions keep working,
    // as with the plain in-memory store.
    bool failSaves = false;
    // Counts how often the controller read the store, which shows whether a start-up restore ran
    // twice.
    int reads = 0;
    QCoro::Task<std::optional<QString>> readToken() override
    {
        ++reads;
        return InMemoryTokenStore::readToken();
    }
    QCoro::Task<void> saveToken(QString token) override
    {
        if (failSaves)
            throw Vorix::VorixError(QStringLiteral("The keyring is locked"));
        // Since this makes the function a coroutine, the exception above is delivered through the
        // task when it is awaited, not thrown at the call.
        co_await InMemoryTokenStore::saveToken(std::move(token));
    }
};

class AuthControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = VorixTest::temporaryFolder();
        m_mirror = AgentCredentialMirror::atStateFolder(folder + QStringLiteral("/state"));
        m_defaults
            = std::make_unique<Vorix::UserDefaults>(folder + QStringLiteral("/defaults.ini"));
    }

    // A controller over the scripted backend, with the token `stored` in its token store as
    // issued by `baseURL` (the configured backend) to "user:1"; the local agent approved unless
    // told otherwise.
    std::unique_ptr<AuthController> make(std::optional<QString> stored,
        QString baseURL = QStringLiteral("http://127.0.0.1:9"), bool agentApproved = true)
    {
        std::optional<QString> item;
        // encoded() packs token, backend and owner into the single string a secret store holds.
        // Passing the bare token instead would test the rejection of items without a backend,
        // which is what makeHolding() is for.
        if (stored)
            item = StoredToken { *stored, baseURL, QStringLiteral("user:1") }.encoded();
        return makeHolding(item, baseURL, agentApproved);
    }

    // The same with the secret store's item holding `item` as it is.
    std::unique_ptr<AuthController> makeHolding(std::optional<QString> item,
        QString baseURL = QStringLiteral("http://127.0.0.1:9"), bool agentApproved = true)
    {
        auto store = std::make_unique<SaveFailingTokenStore>(std::move(item));
        // Borrowed from the controller, which owns the store from the next statements on. The
        // pointer is good until that controller is destroyed, and a second call replaces it.
        m_store = store.get();
        auto factory = [this](const QString& url, const std::optional<QString>& token,
                           const Vorix::CancelToken&) -> std::unique_ptr<AuthAPIClient> {
            // Null tells the controller that there is no usable backend for this URL. The check
            // comes before the URL is recorded, so an empty baseURLs list proves that no client
            // was ever created.
            if (url.isEmpty() || url == QLatin1String("unusable"))
                return nullptr;
            m_backend.baseURLs.append(url);
            return std::make_unique<ScriptedAPI>(m_backend, token);
        };
        // The controller borrows the settings, and its factory refers to this fixture. Tests keep
        // controllers in local variables, which are gone before the fixture's members are
        // destroyed.
        auto controller = std::make_unique<AuthController>(
            factory, std::move(store), baseURL, m_mirror, m_defaults.get());
        // Comes after construction, but before the event loop turns and the queued restore can
        // run, so the approval already applies when the restored token would be mirrored.
        controller->setAgentApproved(agentApproved);
        return controller;
    }

    // Waits for what the controller does on later turns of the event loop (the start-up read,
    // detached tasks): a condition, never a fixed time, so a busy machine only makes it slower.
    template <typename Condition> static bool eventually(Condition condition)
    {
        return QTest::qWaitFor(condition, 60000);
    }

    bool mirrorExists() const { return QFile::exists(m_mirror->credentialsURL()); }

    // Gives the bare token out of the stored item. Use m_store->token() with StoredToken::decode()
    // when the backend and the owner stored with it matter too.
    std::optional<QString> storedToken() const { return AuthTest::tokenIn(*m_store); }

    ScriptedBackend m_backend;
    SaveFailingTokenStore* m_store = nullptr;
    std::optional<AgentCredentialMirror> m_mirror;
    std::unique_ptr<Vorix::UserDefaults> m_defaults;
};

} // namespace

TEST_F(AuthControllerTest, WithoutStoredTokenStartsSignedOutWithoutBackendCalls)
{
    auto controller = make(std::nullopt);
    // The controller starts in the loading state until the store has been read, so that no login
    // view flashes up for a user who is in fact signed in.
    EXPECT_TRUE(controller->state().loading);
    EXPECT_FALSE(controller->state().authenticated);
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_FALSE(controller->state().authenticated);
    EXPECT_FALSE(controller->state().loading);
    EXPECT_EQ(controller->state().lastError, std::nullopt);
    EXPECT_EQ(m_backend.meCalls, 0);
    EXPECT_EQ(m_backend.refreshCalls, 0);
}

TEST_F(AuthControllerTest, RestoredTokenIsValidatedAndMirrored)
{
    auto controller = make(QStringLiteral("tok-stored"));
    // Being authenticated comes first, from the stored token alone; loading ends later, when the
    // backend has confirmed it. The checks up to awaitInitialRestore() look at the time in
    // between.
    ASSERT_TRUE(eventually([&] { return controller->state().authenticated; }));
    EXPECT_TRUE(controller->state().loading); // validating: the shell must not show yet
    EXPECT_TRUE(mirrorExists());
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_FALSE(controller->state().loading);
    EXPECT_EQ(controller->state().token, QStringLiteral("tok-stored"));
    EXPECT_EQ(controller->state().email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(controller->state().roles, QStringList { QStringLiteral("user") });
    ASSERT_TRUE(controller->clientCompat());
    EXPECT_EQ(controller->clientCompat()->minVersion, QStringLiteral("0.1.0"));
}

// Started by the owner before the first frame, a stored session is on its way to the backend
// before the event loop turns; the start the controller queued for itself then does nothing.
TEST_F(AuthControllerTest, AnOwnerStartedRestoreRunsAtOnceAndOnlyOnce)
{
    // Holds the user query open, so that the restore stays between reading the store and being
    // confirmed while the test looks at it.
    m_backend.meGate = std::make_shared<AuthLatch>();
    auto controller = make(QStringLiteral("tok-stored"));
    controller->startInitialRestore();
    QCoro::Task<void> validating = controller->awaitInitialRestore();
    // Done here means that the store has been read and the session set up. The validation is still
    // waiting at the gate, which is why the task above is kept and awaited later.
    EXPECT_TRUE(controller->isInitialRestoreDone());
    EXPECT_EQ(m_backend.meCalls, 1) << "asked for before any event was handled";
    // A second explicit start, in addition to the one the controller queued itself. Neither may
    // read the store or ask the backend again, so both counts below must stay at 1.
    controller->startInitialRestore();
    // The start the controller queued for itself has run.
    ASSERT_TRUE(VorixTest::runPostedWork());
    EXPECT_EQ(m_store->reads, 1);
    EXPECT_EQ(m_backend.meCalls, 1);
    m_backend.meGate->open();
    AuthTest::wait(std::move(validating));
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_FALSE(controller->state().loading);
}

// One round trip before the shell, not two: the compatibility check goes out with the
// current-user query, and its answer counts only once the user is known to be signed in.
TEST_F(AuthControllerTest, CompatibilityIsAskedWithTheCurrentUserAndCountsAfterIt)
{
    m_backend.meGate = std::make_shared<AuthLatch>();
    auto controller = make(QStringLiteral("tok-stored"));
    QCoro::Task<void> validating = controller->awaitInitialRestore();
    // The current user is held at the backend: the compatibility check cannot wait for it.
    ASSERT_TRUE(eventually([&] { return m_backend.meCalls == 1; }));
    EXPECT_EQ(m_backend.compatCalls, 1) << "asked for at the same time";
    // The scripted compatibility answer is already there, as that call does not wait. The
    // controller must keep it to itself until the user query has succeeded.
    EXPECT_EQ(controller->clientCompat(), std::nullopt) << "not before the user is known";
    EXPECT_TRUE(controller->state().loading);
    m_backend.meGate->open();
    AuthTest::wait(std::move(validating));
    EXPECT_FALSE(controller->state().loading);
    ASSERT_TRUE(controller->clientCompat());
    EXPECT_EQ(controller->clientCompat()->minVersion, QStringLiteral("0.1.0"));
    EXPECT_EQ(m_backend.compatCalls, 1);
}

TEST_F(AuthControllerTest, UnreachableBackendKeepsTheRestoredSession)
{
    // A transport error, not an HTTP status: the backend said nothing about the token, so the
    // session must be kept and no refresh tried.
    m_backend.me = [](const std::optional<QString>&) -> Me {
        throw Vorix::NetworkError(
            Vorix::NetworkError::Code::cannotConnectToHost, QStringLiteral("Connection refused"));
    };
    auto controller = make(QStringLiteral("tok-stored"));
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_FALSE(controller->state().loading);
    EXPECT_EQ(controller->state().lastError,
        QStringLiteral("Could not reach Vorix. Check the backend URL and your network."));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-stored"));
    EXPECT_EQ(m_backend.refreshCalls, 0);
    // Accepts both a missing and an empty email, since no account has been loaded at this point.
    EXPECT_TRUE(controller->state().email.value_or(QString()).isEmpty());
    EXPECT_EQ(controller->clientCompat(), std::nullopt)
        << "the answer asked for with the failed query is not used";

    // Once the backend answers, the account comes without a restart, and the window never
    // goes back to its loading state meanwhile.
    const ScriptedBackend answering;
    m_backend.me = answering.me;
    bool loadingAgain = false;
    // Collects over every change with |=, so even a short return to loading between two checks is
    // caught.
    QObject::connect(controller.get(), &AuthController::stateChanged,
        [&] { loadingAgain |= controller->state().loading; });
    // The test makes no further call on the controller: it has to repeat the query on its own. The
    // macro keeps the event loop running until the email arrives.
    QTRY_COMPARE_WITH_TIMEOUT(
        controller->state().email, std::optional(QStringLiteral("ada@example.com")), 60000);
    EXPECT_EQ(controller->state().lastError, std::nullopt);
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_FALSE(loadingAgain);
}

// The full way to expiry: the user query gets a 401, one refresh is tried, and that gets a 401
// too. Had the refresh failed for a passing reason such as a 502, the session would have stayed.
TEST_F(AuthControllerTest, RejectedSessionIsRefreshedAndExpiresWhenTheRefreshIsRejected)
{
    m_backend.me = [](const std::optional<QString>&) -> Me { throw httpError(401); };
    m_backend.refresh = [](const std::optional<QString>&) -> Grant { throw httpError(401); };
    // Stored beforehand so that its removal can be observed. The state keeps the same URL, as the
    // login view still needs a backend to offer.
    m_defaults->setValue(
        AuthController::baseURLDefaultsKey(), QStringLiteral("http://127.0.0.1:9"));
    auto controller = make(QStringLiteral("tok-stored"));
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_EQ(m_backend.refreshCalls, 1);
    EXPECT_FALSE(controller->state().authenticated);
    EXPECT_FALSE(controller->state().loading);
    EXPECT_EQ(controller->state().lastError, QStringLiteral("Session expired"));
    // The user query did not succeed once, so no email was ever learned;
    // ExpiryKeepsTheEmailForTheLoginView covers the session that had one.
    EXPECT_EQ(controller->state().email, std::nullopt);
    EXPECT_EQ(controller->state().baseURL, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_TRUE(eventually([&] {
        return storedToken() == std::nullopt && !mirrorExists()
            && !m_defaults->contains(AuthController::baseURLDefaultsKey());
    })) << "the stored session, its mirror and its backend are forgotten";
}

// A text is a rejection if it names 401, 403 or invalid_token, unless it also speaks of a
// transport problem. For example "HTTP 401 but the request timed out" must not end the session,
// and neither do 422 or the 5xx answers, which say nothing final about the token.
TEST_F(AuthControllerTest, RefreshFailureClassification)
{
    const struct
    {
        const char* text;
        bool rejection;
    } cases[] = {
        { "unexpectedAuthResponse(HTTP 401)", true },
        { "unexpectedAuthResponse(HTTP 403)", true },
        { "invalid_token", true },
        { "HTTP 401 but the request timed out", false },
        { "unexpectedAuthResponse(HTTP 500)", false },
        { "unexpectedAuthResponse(HTTP 503)", false },
        { "unexpectedAuthResponse(HTTP 422)", false },
        { "NetworkError: anything", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthController::isSessionRejection(QString::fromUtf8(c.text)), c.rejection)
            << c.text;
    // A transport failure is never a rejection, whatever its message says.
    EXPECT_FALSE(AuthController::isSessionRejection(
        Vorix::NetworkError(Vorix::NetworkError::Code::other, QStringLiteral("HTTP 401"))));
}

TEST_F(AuthControllerTest, TransientRefreshFailureKeepsTheOldToken)
{
    m_backend.refresh = [](const std::optional<QString>&) -> Grant { throw httpError(502); };
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());
    // The caller gets the old token back instead of nothing, so its own request can still go ahead
    // while the backend has trouble.
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), QStringLiteral("tok-old"));
    EXPECT_TRUE(controller->state().authenticated);
    // A 502 gets the general message; the 503 in the backend flow test has one of its own about
    // starting up.
    EXPECT_EQ(controller->state().lastError, QStringLiteral("Something went wrong. Try again."));

    // The same session is now refused outright. The empty result tells the caller that there is no
    // token left, and this time the session ends.
    m_backend.refresh = [](const std::optional<QString>&) -> Grant { throw httpError(401); };
    EXPECT_EQ(AuthTest::wait(controller->makeRefreshTokenProvider()()), std::nullopt);
    EXPECT_FALSE(controller->state().authenticated);
}

TEST_F(AuthControllerTest, ExpiryKeepsTheEmailForTheLoginView)
{
    auto controller = make(QStringLiteral("tok-old"));
    // The validation has to succeed first, because that is where the email comes from which the
    // expiry must then keep.
    AuthTest::wait(controller->awaitInitialRestore());
    ASSERT_TRUE(controller->state().authenticated);
    ASSERT_EQ(controller->state().email, QStringLiteral("ada@example.com"));

    m_backend.refresh = [](const std::optional<QString>&) -> Grant { throw httpError(401); };
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), std::nullopt);
    EXPECT_FALSE(controller->state().authenticated);
    EXPECT_EQ(controller->state().lastError, QStringLiteral("Session expired"));
    // The login view offers the same account again.
    EXPECT_EQ(controller->state().email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(controller->state().token, std::nullopt);
}

TEST_F(AuthControllerTest, ARefreshedTokenThatCannotBeSavedIsStillUsedAndTheFailureReported)
{
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());
    ASSERT_TRUE(controller->state().authenticated);
    // Lets work left over from the start finish while saving still works, so that the failure set
    // next hits the refresh alone.
    ASSERT_TRUE(VorixTest::runPostedWork());
    m_store->failSaves = true;

    // The backend may have revoked the old token: the new one is used at once.
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), QStringLiteral("tok-refreshed"));
    // The new token is returned without waiting for the store, so the save error shows up in the
    // state on a later turn.
    EXPECT_TRUE(eventually([&] { return controller->state().lastError.has_value(); }));
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_EQ(controller->state().token, QStringLiteral("tok-refreshed"));
    ASSERT_TRUE(controller->state().lastError.has_value());
    EXPECT_FALSE(controller->state().lastError->isEmpty());
    // The local agent gets it too; the secret store keeps what it had.
    QFile mirror(m_mirror->credentialsURL());
    ASSERT_TRUE(mirror.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mirror.readAll().contains("tok-refreshed"));
    // Memory and store now differ: this run goes on with tok-refreshed, while the store still
    // holds tok-old for the next start.
    EXPECT_EQ(storedToken(), QStringLiteral("tok-old"));
}

TEST_F(AuthControllerTest, ConcurrentRefreshesShareOneRequest)
{
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());
    // Set after the restore, so that only the refreshes below are held.
    m_backend.refreshGate = std::make_shared<AuthLatch>();
    const auto provider = controller->makeRefreshTokenProvider();

    std::vector<std::optional<QString>> results;
    auto many = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<std::optional<QString>>> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back(provider());
        // Opens the gate 20 ms after the tenth request was made. The tasks run from the moment
        // they are created, so all ten are waiting by then and have to share the one open call.
        QTimer::singleShot(20, m_backend.refreshGate.get(), &AuthLatch::open);
        for (auto& task : tasks)
            results.push_back(co_await task);
    };
    AuthTest::wait(many());
    EXPECT_EQ(m_backend.refreshCalls, 1);
    ASSERT_EQ(results.size(), 10u);
    for (const auto& result : results)
        EXPECT_EQ(result, QStringLiteral("tok-refreshed"));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-refreshed"));

    // The next refresh is a new request.
    m_backend.refreshGate.reset();
    // With the gate gone the call answers by itself again. The count going to 2 shows that the
    // finished refresh is not handed out a second time.
    AuthTest::wait(controller->refreshAccessToken());
    EXPECT_EQ(m_backend.refreshCalls, 2);
}

TEST_F(AuthControllerTest, SignOutDuringRefreshIsNotUndoneByTheLateResult)
{
    auto controller = make(QStringLiteral("tok-old"));
    AuthTest::wait(controller->awaitInitialRestore());
    ASSERT_TRUE(controller->state().authenticated);
    m_backend.refreshGate = std::make_shared<AuthLatch>();

    // A value no refresh returns, so the empty result below proves that the late answer was
    // received and turned down.
    std::optional<QString> result = QStringLiteral("unset");
    auto run = [&]() -> QCoro::Task<void> {
        auto refresh = controller->refreshAccessToken();
        // The order is what matters: the refresh starts at once, the sign-out follows after 10 ms,
        // and the gate opens at 30 ms. The backend thus delivers a valid token to a controller
        // that is already signed out.
        QTimer::singleShot(10, controller.get(), [&] { controller->signOut(); });
        QTimer::singleShot(30, m_backend.refreshGate.get(), &AuthLatch::open);
        result = co_await refresh;
    };
    AuthTest::wait(run());
    // The sign-out removes the item on a later turn. Only when it is gone can the final checks
    // show whether the late token was written back.
    EXPECT_TRUE(eventually([&] { return storedToken() == std::nullopt; }));
    // What the late refresh answer could still start has run.
    ASSERT_TRUE(VorixTest::runPostedWork());
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(controller->state().authenticated);
    EXPECT_EQ(controller->state().token, std::nullopt);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(mirrorExists());
}

TEST_F(AuthControllerTest, SignInStoresMirrorsAndPersistsTheBaseURL)
{
    // Starts with no configured backend, so the URL set next is the only one the controller can
    // use.
    auto controller = make(std::nullopt, QString());
    AuthTest::wait(controller->awaitInitialRestore());
    controller->setBaseURL(QStringLiteral("http://192.168.1.5:8000"));
    int changes = 0;
    QObject::connect(controller.get(), &AuthController::stateChanged, [&] { ++changes; });
    EXPECT_TRUE(AuthTest::wait(
        controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    // Refers to the controller's own state and not to a copy; it is read here before the sign-out
    // changes it.
    const AuthState& state = controller->state();
    EXPECT_TRUE(state.authenticated);
    EXPECT_FALSE(state.loading);
    EXPECT_FALSE(state.devMode);
    EXPECT_EQ(state.token, QStringLiteral("tok-login"));
    EXPECT_EQ(state.owner, QStringLiteral("user:1"));
    EXPECT_EQ(state.roles, QStringList { QStringLiteral("user") });
    // At least two signals: one when loading begins and one when the sign-in has ended. The exact
    // number is left open so that further updates do not break the test.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(storedToken(), QStringLiteral("tok-login"));
    EXPECT_TRUE(mirrorExists());
    EXPECT_EQ(m_defaults->string(AuthController::baseURLDefaultsKey()),
        QStringLiteral("http://192.168.1.5:8000"));
    // The restore had no URL and recorded no client, so the first entry already belongs to the
    // sign-in.
    EXPECT_EQ(m_backend.baseURLs.first(), QStringLiteral("http://192.168.1.5:8000"));

    controller->signOut();
    EXPECT_FALSE(controller->state().authenticated);
    EXPECT_EQ(controller->state().email, std::nullopt);
    // A sign-out clears the account but keeps the backend, so the user does not have to type it
    // again.
    EXPECT_EQ(controller->state().baseURL, QStringLiteral("http://192.168.1.5:8000"));
    EXPECT_EQ(controller->clientCompat(), std::nullopt);
    EXPECT_TRUE(eventually([&] { return storedToken() == std::nullopt; }));
    EXPECT_FALSE(mirrorExists());
}

// Runs each failure through a new controller and checks message and state. The meaning of a status
// depends on the form: a 401 is a wrong password when signing in, but has no special meaning when
// registering and gets the general text. A 409 at registration means that the address is taken.
TEST_F(AuthControllerTest, SignInFailuresLeaveMappedMessages)
{
    const struct
    {
        std::function<Grant(const QString&, const QString&)> answer;
        bool registering;
        const char* expected;
    } cases[] = {
        { [](const QString&, const QString&) -> Grant {
             throw Vorix::VorixError(QStringLiteral("unexpectedAuthResponse(validation_error)"));
         },
            false, "Some fields look wrong. Double-check and try again." },
        { [](const QString&, const QString&) -> Grant { throw httpError(401); }, false,
            "Email or password is incorrect." },
        { [](const QString&, const QString&) -> Grant { throw httpError(401); }, true,
            "Something went wrong. Try again." },
        { [](const QString&, const QString&) -> Grant { throw httpError(409); }, true,
            "This email is already registered. Try signing in instead." },
        { [](const QString&, const QString&) -> Grant {
             throw Vorix::NetworkError(
                 Vorix::NetworkError::Code::timedOut, QStringLiteral("timeout"));
         },
            false, "Could not reach Vorix. Check the backend URL and your network." },
    };
    for (const auto& c : cases) {
        // Both calls get the same answer; the registering flag then decides which of them is made.
        m_backend.login = c.answer;
        m_backend.registerAccount = c.answer;
        auto controller = make(std::nullopt);
        AuthTest::wait(controller->awaitInitialRestore());
        const QString email = QStringLiteral("ada@example.com");
        const bool ok = c.registering
            ? AuthTest::wait(controller->registerAccount(email, QStringLiteral("password1")))
            : AuthTest::wait(controller->signIn(email, QStringLiteral("password1")));
        EXPECT_FALSE(ok);
        EXPECT_FALSE(controller->state().loading);
        EXPECT_FALSE(controller->state().authenticated);
        // The typed address stays after a failure, so the form can offer it again.
        EXPECT_EQ(controller->state().email, email);
        EXPECT_EQ(controller->state().lastError, QString::fromUtf8(c.expected));
        EXPECT_EQ(storedToken(), std::nullopt);
    }
}

TEST_F(AuthControllerTest, UnconfiguredBackend)
{
    auto controller = make(std::nullopt, QStringLiteral("unusable"));
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_FALSE(AuthTest::wait(controller->signIn(QStringLiteral("a@b.co"), QStringLiteral("x"))));
    EXPECT_EQ(controller->state().lastError, QStringLiteral("Auth API is not configured"));
    // Here the sign-in stops before it begins, for want of a client, so not even the email is
    // taken over. The failures above, which did reach a client, keep it.
    EXPECT_EQ(controller->state().email, std::nullopt);

    // A token stored with a backend that is not usable goes nowhere: the login view shows, and
    // the local daemon keeps no copy of it.
    m_mirror->write(QStringLiteral("previous"));
    auto restored = make(QStringLiteral("tok"), QStringLiteral("unusable"));
    AuthTest::wait(restored->awaitInitialRestore());
    EXPECT_FALSE(restored->state().authenticated);
    EXPECT_FALSE(restored->state().loading);
    // The factory turned the URL down before recording it, so no client existed that could have
    // sent the token.
    EXPECT_EQ(m_backend.baseURLs, QStringList {});
    EXPECT_FALSE(mirrorExists());
}

TEST_F(AuthControllerTest, RefreshWhileSignedOutChangesNothing)
{
    auto controller = make(std::nullopt);
    AuthTest::wait(controller->awaitInitialRestore());
    // Remembered here and compared at the very end, so neither of the two refreshes below may
    // reach the backend.
    const int before = m_backend.refreshCalls;
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), std::nullopt);
    EXPECT_EQ(controller->state().lastError, std::nullopt);

    // A refresh asked while a sign-in runs leaves that sign-in alone.
    auto signingIn = controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"));
    // A copy, since a reference would change along with the controller and the comparison below
    // would then prove nothing.
    const AuthState during = controller->state();
    EXPECT_TRUE(during.loading);
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), std::nullopt);
    EXPECT_EQ(controller->state(), during);
    EXPECT_TRUE(AuthTest::wait(std::move(signingIn)));
    EXPECT_TRUE(controller->state().authenticated);
    EXPECT_EQ(controller->state().token, QStringLiteral("tok-login"));
    EXPECT_EQ(m_backend.refreshCalls, before);
}

// The token goes to the backend stored with it, whatever the settings say (lost, or another
// backend's); a token stored without its backend goes nowhere.
TEST_F(AuthControllerTest, RestoreUsesOnlyTheBackendStoredWithTheToken)
{
    // The remembered and the configured backend have different addresses, so the recorded URLs
    // tell which of them was contacted. A third address in the table covers settings that
    // contradict the token.
    const QString typed = QStringLiteral("http://10.0.0.7:8000");
    const QString bundle = QStringLiteral("https://bundle.example.com");
    const struct
    {
        const char* name;
        std::optional<QString> item;
        std::optional<QString> settings;
        bool signedIn;
    } cases[] = {
        { "settings lost",
            StoredToken { QStringLiteral("tok"), typed, QStringLiteral("user:1") }.encoded(),
            std::nullopt, true },
        { "settings of another sign-in",
            StoredToken { QStringLiteral("tok"), typed, QStringLiteral("user:1") }.encoded(),
            QStringLiteral("http://10.0.0.8:8000"), true },
        { "bare token, settings lost", QStringLiteral("tok"), std::nullopt, false },
        { "bare token, settings kept", QStringLiteral("tok"), typed, false },
        { "not a stored session", QStringLiteral(R"({"token":"tok"})"), typed, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the recorded URLs, the settings and the mirror are all
        // set up anew in each round.
        m_backend.baseURLs.clear();
        if (c.settings)
            m_defaults->setValue(AuthController::baseURLDefaultsKey(), *c.settings);
        else
            m_defaults->remove(AuthController::baseURLDefaultsKey());
        // A leftover file that must not survive when the token is turned down. It is written
        // before the controller exists, so the controller did not create it.
        m_mirror->write(QStringLiteral("left by an older version"));
        auto controller = makeHolding(c.item, bundle);
        AuthTest::wait(controller->awaitInitialRestore());
        EXPECT_EQ(controller->state().authenticated, c.signedIn);
        if (c.signedIn) {
            EXPECT_EQ(controller->state().baseURL, typed);
            EXPECT_EQ(controller->account(), QStringLiteral("user:1"));
            ASSERT_FALSE(m_backend.baseURLs.isEmpty());
            // Compares with a list of the same length that holds just the expected URL, so a
            // single client for another backend fails the test. Two empty lists would match as
            // well, which the check before rules out.
            EXPECT_EQ(m_backend.baseURLs, QStringList(m_backend.baseURLs.size(), typed));
        } else {
            EXPECT_EQ(m_backend.baseURLs, QStringList {}) << "no backend was asked anything";
            // A token turned down must not show up in the state either, where a later request
            // could pick it up.
            EXPECT_EQ(controller->state().token, std::nullopt);
            // Not kept for a later start either, nor for the local daemon.
            EXPECT_TRUE(eventually([&] { return storedToken() == std::nullopt; }));
            EXPECT_FALSE(mirrorExists());
            // The login view offers the backend of the last sign-in.
            EXPECT_EQ(controller->state().baseURL, c.settings.value_or(bundle));
        }
    }
}

// A sign-in and a refresh keep the token with the backend and the account it was issued for.
TEST_F(AuthControllerTest, TheStoredTokenNamesItsBackendAndAccount)
{
    auto controller = make(std::nullopt, QStringLiteral("https://bundle.example.com"));
    AuthTest::wait(controller->awaitInitialRestore());
    // Moves away from the configured backend before signing in, so the item must name this URL and
    // not the one given to the constructor.
    controller->setBaseURL(QStringLiteral("http://192.168.1.5:8000"));
    ASSERT_TRUE(AuthTest::wait(
        controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    const StoredToken signedIn { QStringLiteral("tok-login"),
        QStringLiteral("http://192.168.1.5:8000"), QStringLiteral("user:1") };
    // Decodes the raw item instead of using storedToken(), since the backend and the owner are the
    // point here. A missing item becomes an empty string, which does not equal the expected token.
    EXPECT_EQ(StoredToken::decode(m_store->token().value_or(QString())), signedIn);
    EXPECT_EQ(controller->account(), QStringLiteral("user:1"));
    EXPECT_EQ(AuthTest::wait(controller->refreshAccessToken()), QStringLiteral("tok-refreshed"));
    // The refresh replaces the token alone; backend and owner must stay those of the sign-in. The
    // extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(StoredToken::decode(m_store->token().value_or(QString())),
        (StoredToken { QStringLiteral("tok-refreshed"), signedIn.baseURL, signedIn.owner }));
    controller->signOut();
    EXPECT_EQ(controller->account(), std::nullopt);
}

TEST_F(AuthControllerTest, DevelopmentSignIn)
{
    // The backend forbids development sign-in. The controller must ask this before it logs in, so
    // the login count has to stay at 0.
    m_backend.devConfig = [] { return AuthAPIClient::DevConfig { false, {} }; };
    auto controller = make(std::nullopt);
    AuthTest::wait(controller->awaitInitialRestore());
    EXPECT_FALSE(AuthTest::wait(controller->devLogin(QStringLiteral("dev@example.com"))));
    EXPECT_EQ(controller->state().lastError, QStringLiteral("Dev login disabled by backend"));
    EXPECT_EQ(m_backend.devLoginCalls, 0);

    m_backend.devConfig = [] { return AuthAPIClient::DevConfig { true, {} }; };
    EXPECT_TRUE(AuthTest::wait(controller->devLogin(QStringLiteral("dev@example.com"))));
    // The ordinary sign-in leaves this flag off. It must not stay on after a sign-out, or the next
    // session would be taken for a development one.
    EXPECT_TRUE(controller->state().devMode);
    EXPECT_EQ(controller->state().token, QStringLiteral("tok-dev"));
    controller->signOut();
    EXPECT_FALSE(controller->state().devMode);
}

TEST_F(AuthControllerTest, TokenProvidersOutliveTheController)
{
    auto controller = make(QStringLiteral("tok"));
    AuthTest::wait(controller->awaitInitialRestore());
    // The providers are plain callables that other parts may hold longer than the controller, so
    // they must be able to notice that it is gone.
    const auto current = controller->makeAccessTokenProvider();
    const auto refresh = controller->makeRefreshTokenProvider();
    EXPECT_EQ(AuthTest::wait(current()), QStringLiteral("tok"));
    // The session ends with its controller: a request that asks for a token then ends as its
    // abort ends it, never sent without one.
    controller.reset();
    // An exception and not an empty result: an empty one would look like being signed out, and the
    // caller might send its request without a token.
    EXPECT_THROW(AuthTest::wait(current()), Vorix::CancelledError);
    EXPECT_THROW(AuthTest::wait(refresh()), Vorix::CancelledError);
}

TEST_F(AuthControllerTest, TokenProvidersServeOnlyTheSessionTheyWereMadeIn)
{
    // Made while signed in: a sign-out ends what they give, and a later sign-in does not bring it
    // back, whatever token it holds; providers made then give its token.
    auto controller = make(QStringLiteral("tok"));
    AuthTest::wait(controller->awaitInitialRestore());
    const auto current = controller->makeAccessTokenProvider();
    const auto refresh = controller->makeRefreshTokenProvider();
    // Ends the session in which both providers were made, while the controller itself lives on.
    controller->signOut();
    EXPECT_THROW(AuthTest::wait(current()), Vorix::CancelledError);
    EXPECT_THROW(AuthTest::wait(refresh()), Vorix::CancelledError);
    EXPECT_TRUE(AuthTest::wait(
        controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    // The controller has a valid token again, but the old provider must not give it out: a request
    // begun for the previous account would otherwise go out under the new one.
    EXPECT_THROW(AuthTest::wait(current()), Vorix::CancelledError);
    EXPECT_EQ(AuthTest::wait(controller->makeAccessTokenProvider()()), QStringLiteral("tok-login"));
}

TEST_F(AuthControllerTest, WhiteSpaceTokenRestoresButIsNotMirrored)
{
    // An existing file makes the removal visible. The restored token of two blanks is empty once
    // trimmed, and mirroring such a token deletes the file instead of writing it.
    m_mirror->write(QStringLiteral("previous"));
    auto controller = make(QStringLiteral("  "));
    ASSERT_TRUE(eventually([&] { return controller->state().authenticated; }));
    EXPECT_FALSE(mirrorExists());
}

TEST_F(AuthControllerTest, PreviewIsSignedInWithoutTouchingAnything)
{
    // preview() returns a plain pointer that the caller owns, hence the smart pointer around it.
    std::unique_ptr<AuthController> preview(AuthController::preview());
    EXPECT_TRUE(preview->state().authenticated);
    EXPECT_FALSE(preview->state().loading);
    EXPECT_EQ(preview->state().token, QStringLiteral("sample-bearer"));
    EXPECT_EQ(preview->state().owner, QStringLiteral("user:preview"));
    // Having no mirror at all guarantees that the sample token cannot reach the file a local agent
    // reads.
    EXPECT_FALSE(preview->agentCredentialMirror().has_value());
}

TEST_F(AuthControllerTest, TheCredentialsFileExistsOnlyWhileTheAgentIsApproved)
{
    // Restored and signed in before any approval: no copy of the token on disk.
    auto controller
        = make(QStringLiteral("tok-stored"), QStringLiteral("http://127.0.0.1:9"), false);
    AuthTest::wait(controller->awaitInitialRestore());
    ASSERT_TRUE(controller->state().authenticated);
    // Being signed in is not enough for the file to exist; the approval is a condition of its own,
    // and neither the restore nor the sign-in below may get around it.
    EXPECT_FALSE(mirrorExists());
    EXPECT_TRUE(AuthTest::wait(
        controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    EXPECT_FALSE(mirrorExists());

    // Approved: the current token now, and every later one.
    controller->setAgentApproved(true);
    // The file must be there as soon as the call returns, without another sign-in or refresh to
    // trigger it.
    ASSERT_TRUE(mirrorExists());
    QFile file(m_mirror->credentialsURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Expects tok-login and not the restored tok-stored: the approval has to write the token in
    // use now, not the one the session started with.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("token").toString(),
        QStringLiteral("tok-login"));
    file.close();

    // Withdrawn: gone, and not written again by a new sign-in.
    controller->setAgentApproved(false);
    // Withdrawing the approval removes the file at once while the session itself goes on.
    EXPECT_FALSE(mirrorExists());
    EXPECT_TRUE(AuthTest::wait(
        controller->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"))));
    EXPECT_FALSE(mirrorExists());

    // Approved again, then signed out: gone.
    controller->setAgentApproved(true);
    EXPECT_TRUE(mirrorExists());
    controller->signOut();
    // Signing out removes the file even though the approval still stands, so both conditions are
    // needed for it to exist.
    EXPECT_TRUE(eventually([&] { return !mirrorExists(); }));
}
