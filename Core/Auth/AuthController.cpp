#include "AuthController.h"

#include "AuthErrorMapping.h"
#include "AuthLatch.h"
#include "InMemoryTokenStore.h"
#include "StoredToken.h"
#include "VorixBaseURL.h"

#include "API/Generated/RequestSession.h"

#include "Support/AsyncKit.h"
#include "Support/Logging.h"
#include "Support/UserDefaults.h"
#include "Support/VorixError.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const QString notConfigured = QStringLiteral("Auth API is not configured");
const QString sessionExpired = QStringLiteral("Session expired");
const QString cannotRefresh = QStringLiteral("Cannot refresh: not configured");
const QString devLoginDisabled = QStringLiteral("Dev login disabled by backend");

// The pauses before asking again who a restored token belongs to, while the backend is away.
constexpr int kFirstRecheckMs = 2000;
constexpr int kLastRecheckMs = 60000;

bool hasToken(const std::optional<QString>& token) { return token && !token->isEmpty(); }

QString errorText(const std::exception& error) { return AuthErrorMapping::descriptiveText(error); }

// A session that has ended gives no token, not even none: a request asked for it afterwards
// would go out without one.
void throwIfSessionEnded(const std::shared_ptr<Vorix::RequestSession>& session)
{
    if (session->hasEnded())
        throw Vorix::CancelledError();
}

QCoro::Task<std::optional<QString>> currentTokenOf(
    QPointer<AuthController> controller, std::shared_ptr<Vorix::RequestSession> session)
{
    throwIfSessionEnded(session);
    if (!controller)
        co_return std::nullopt;
    co_return controller->state().token;
}

QCoro::Task<std::optional<QString>> refreshedTokenOf(
    QPointer<AuthController> controller, std::shared_ptr<Vorix::RequestSession> session)
{
    throwIfSessionEnded(session);
    if (!controller)
        co_return std::nullopt;
    co_return co_await controller->refreshAccessToken();
}

} // namespace

// The refresh shared by everyone who asks while it runs.
struct AuthController::RefreshFlight
{
    std::shared_ptr<AuthLatch> done = std::make_shared<AuthLatch>();
    std::optional<QString> result;
};

AuthController::AuthController(APIFactory apiFactory, std::unique_ptr<TokenStore> tokenStore,
    const QString& baseURL, std::optional<AgentCredentialMirror> mirror,
    Vorix::UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_apiFactory(std::move(apiFactory))
    , m_tokenStore(std::move(tokenStore))
    , m_mirror(std::move(mirror))
    , m_defaults(defaults)
    , m_initialRestore(std::make_shared<AuthLatch>())
{
    startRequestSession();
    m_state = AuthState::signedOut(baseURL);
    // Until the stored token has been read, nothing may show: neither the login view nor a shell.
    m_state.loading = true;
    // Asked for at once, before anything else is built: nothing signed in can start before the
    // secret store answers. The answer is applied from the event loop (below).
    m_storedTokenRead.emplace(m_tokenStore->readToken());
    // Queued, so whoever built the controller can connect to it before the restore reports.
    QTimer::singleShot(0, this, [this] { startInitialRestore(); });
}

void AuthController::startInitialRestore()
{
    if (m_initialRestoreStarted)
        return;
    m_initialRestoreStarted = true;
    Vorix::startDetached(
        this, [this] { return restoreStoredToken(); }, QStringLiteral("auth restore"));
}

AuthController::~AuthController()
{
    m_generationCancel.cancel();
    for (const auto& session : m_requestSessions)
        session->forget();
    // Waiters of the restore must not wait for ever on a controller that is gone.
    m_initialRestore->open();
}

AuthController* AuthController::preview(QObject* parent)
{
    const QString previewBackend = QStringLiteral("http://127.0.0.1:18789");
    const StoredToken sample { QStringLiteral("sample-bearer"), previewBackend,
        QStringLiteral("user:preview") };
    auto* controller
        = new AuthController(nullptr, std::make_unique<InMemoryTokenStore>(sample.encoded()),
            previewBackend, std::nullopt, nullptr, parent);
    // Restored at once (the store answers without waiting), so a backend a view or test sets
    // afterwards is not put back by a restore that comes later.
    controller->startInitialRestore();
    AuthState state = controller->m_state;
    state.token = QStringLiteral("sample-bearer");
    state.email = QStringLiteral("preview@example.com");
    state.owner = QStringLiteral("user:preview");
    state.isStaff = false;
    state.roles = { QStringLiteral("user") };
    state.authenticated = true;
    state.loading = false;
    state.devMode = false;
    state.lastError.reset();
    controller->setState(state);
    return controller;
}

void AuthController::setState(AuthState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    // Every request that carries this token from now on is the current generation's.
    if (hasToken(m_state.token))
        m_requestSession->adopt(*m_state.token);
    Q_EMIT stateChanged();
}

void AuthController::setClientCompat(std::optional<AuthAPIClient::ClientCompat> compat)
{
    if (compat == m_clientCompat)
        return;
    m_clientCompat = std::move(compat);
    Q_EMIT clientCompatChanged();
}

Vorix::CancelToken AuthController::beginGeneration()
{
    ++m_generation;
    Vorix::CancelToken previous = m_generationCancel;
    m_generationCancel = Vorix::CancelToken();
    startRequestSession();
    return previous;
}

void AuthController::startRequestSession()
{
    auto session = Vorix::RequestSession::begin();
    m_requestSession = session;
    m_requestSessions.push_back(session);
    // The generation's requests, on the wire or queued, end with it.
    m_generationCancel.onCancel(m_generationCancel.state(), [session] { session->end(); });
}

std::unique_ptr<AuthAPIClient> AuthController::makeAPI(const std::optional<QString>& token) const
{
    if (!m_apiFactory)
        return nullptr;
    return m_apiFactory(m_state.baseURL, token, m_generationCancel);
}

bool AuthController::isInitialRestoreDone() const { return m_initialRestore->isOpen(); }

QCoro::Task<void> AuthController::restoreStoredToken()
{
    QPointer<AuthController> self(this);
    std::optional<QString> item;
    try {
        if (m_storedTokenRead) {
            QCoro::Task<std::optional<QString>> read = std::move(*m_storedTokenRead);
            m_storedTokenRead.reset();
            item = co_await std::move(read);
        } else {
            item = co_await m_tokenStore->readToken();
        }
    } catch (const std::exception& error) {
        // An unreadable secret store means no session, not an error to show.
        qCWarning(lcAuth).noquote() << "reading the stored token failed:" << errorText(error);
    }
    if (!self)
        co_return;

    // The token goes only to the backend stored with it, never to the configured one or to an
    // address kept elsewhere (the settings file can be lost or older than the token).
    const std::optional<StoredToken> stored = item ? StoredToken::decode(*item) : std::nullopt;
    AuthState state = m_state;
    if (stored) {
        state.token = stored->token;
        state.baseURL = stored->baseURL;
        state.owner = stored->owner;
        m_account = stored->owner;
        state.authenticated = true;
        state.loading = true;
        setState(state);
        adoptToken(stored->token);
    } else {
        if (item) {
            // A token that does not say which backend issued it cannot be sent anywhere safely:
            // the user signs in again, and the login view offers the backend of the last sign-in
            // (no token goes there). Nothing may keep acting on the token meanwhile.
            qCWarning(lcAuth) << "a stored token without its backend is not used";
            forgetStoredToken();
            const QString kept = m_defaults ? m_defaults->string(baseURLDefaultsKey()) : QString();
            if (!VorixBaseURL::normalize(kept).isEmpty())
                state.baseURL = kept;
        }
        state.token.reset();
        state.authenticated = false;
        state.loading = false;
        setState(state);
    }
    m_initialRestore->open();
}

QCoro::Task<void> AuthController::awaitInitialRestore()
{
    QPointer<AuthController> self(this);
    co_await AuthLatch::wait(m_initialRestore);
    if (!self)
        co_return;
    co_await validateRestoredSession();
}

QCoro::Task<void> AuthController::validateRestoredSession()
{
    if (!hasToken(m_state.token)) {
        AuthState state = m_state;
        state.loading = false;
        setState(state);
        co_return;
    }
    AuthState state = m_state;
    state.loading = true;
    setState(state);

    auto api = makeAPI(m_state.token);
    if (!api) {
        // Without a usable backend the session cannot be checked or used: back to the login
        // view, never a signed-in window without a backend. The stored token stays for when the
        // backend is reachable again, but the local daemon must not keep acting on it meanwhile.
        removeCredentialsFile();
        state = AuthState::signedOut(m_state.baseURL);
        state.email = m_state.email;
        state.lastError = notConfigured;
        setState(state);
        co_return;
    }

    co_await checkRestoredSession();
}

QCoro::Task<void> AuthController::checkRestoredSession()
{
    QPointer<AuthController> self(this);
    auto api = makeAPI(m_state.token);
    if (!api)
        co_return;
    const quint64 generation = m_generation;
    bool rejected = false;
    std::optional<QString> failure;
    bool rejectedByError = false;
    // The compatibility answer does not depend on who the token belongs to: it is asked for at
    // the same time, so the shell waits for one round trip instead of two. It counts only once
    // the current user has answered as signed in, exactly as if it had been asked for then.
    QCoro::Task<std::optional<AuthAPIClient::ClientCompat>> compat
        = askClientCompatibility(api.get());
    try {
        QCoro::Task<AuthAPIClient::Me> meAnswer = api->me();
        const AuthAPIClient::Me me = co_await std::move(meAnswer);
        const std::optional<AuthAPIClient::ClientCompat> compatAnswer = co_await std::move(compat);
        if (!self || generation != m_generation)
            co_return;
        if (me.authenticated) {
            m_recheckDelayMs = 0;
            applyMe(me);
            if (compatAnswer)
                setClientCompat(*compatAnswer);
            AuthState state = m_state;
            state.authenticated = true;
            state.loading = false;
            state.lastError.reset();
            setState(state);
            co_return;
        }
        rejected = true;
    } catch (const std::exception& error) {
        failure = AuthErrorMapping::message(error, AuthErrorMapping::Context::signIn);
        rejectedByError = isSessionRejection(error);
    }
    if (failure) {
        // Its request is never left running on its own: the answer is awaited, and unused.
        co_await std::move(compat);
        if (!self || generation != m_generation)
            co_return;
        if (rejectedByError) {
            rejected = true;
        } else {
            // Unreachable or failing backend: the user stays signed in with the restored token,
            // and the check runs again, quietly and less often each time, until the backend
            // answers: the account's name and rights then come without a restart.
            AuthState state = m_state;
            state.loading = false;
            state.lastError = failure;
            setState(state);
            m_recheckDelayMs = m_recheckDelayMs == 0
                ? kFirstRecheckMs
                : std::min(m_recheckDelayMs * 2, kLastRecheckMs);
            QTimer::singleShot(m_recheckDelayMs, this, [this, generation] {
                if (generation == m_generation && hasToken(m_state.token))
                    Vorix::startDetached(
                        this, [this] { return checkRestoredSession(); },
                        QStringLiteral("account check"));
            });
            co_return;
        }
    }
    if (rejected) {
        m_recheckDelayMs = 0;
        co_await refreshSession();
    }
}

void AuthController::applyMe(const AuthAPIClient::Me& me)
{
    AuthState state = m_state;
    if (me.owner)
        state.owner = me.owner;
    if (me.email)
        state.email = me.email;
    state.isStaff = me.isStaff;
    state.roles = me.roles;
    setState(state);
}

QCoro::Task<void> AuthController::loadMe()
{
    QPointer<AuthController> self(this);
    if (!hasToken(m_state.token))
        co_return;
    auto api = makeAPI(m_state.token);
    if (!api)
        co_return;
    const quint64 generation = m_generation;
    try {
        const AuthAPIClient::Me me = co_await api->me();
        if (self && generation == m_generation && me.authenticated)
            applyMe(me);
    } catch (const std::exception& error) {
        qCDebug(lcAuth).noquote() << "current-user query failed:" << errorText(error);
    }
}

QCoro::Task<std::optional<AuthAPIClient::ClientCompat>> AuthController::askClientCompatibility(
    AuthAPIClient* api)
{
    try {
        co_return co_await api->clientCompat();
    } catch (const std::exception& error) {
        qCDebug(lcAuth).noquote() << "compatibility check failed:" << errorText(error);
    }
    co_return std::nullopt;
}

QCoro::Task<void> AuthController::checkClientCompatibility()
{
    QPointer<AuthController> self(this);
    auto api = makeAPI(m_state.token);
    if (!api)
        co_return;
    const quint64 generation = m_generation;
    try {
        AuthAPIClient::ClientCompat compat = co_await api->clientCompat();
        if (self && generation == m_generation)
            setClientCompat(std::move(compat));
    } catch (const std::exception& error) {
        qCDebug(lcAuth).noquote() << "compatibility check failed:" << errorText(error);
    }
}

QCoro::Task<void> AuthController::refreshSession()
{
    QPointer<AuthController> self(this);
    if (!m_initialRestore->isOpen()) {
        co_await AuthLatch::wait(m_initialRestore);
        if (!self)
            co_return;
    }
    // Nothing signed in, nothing to refresh: a sign-in in progress must not be cut short.
    if (!m_state.authenticated || !hasToken(m_state.token))
        co_return;
    auto api = makeAPI(m_state.token);
    if (!api) {
        expireSession(cannotRefresh);
        co_return;
    }

    const quint64 generation = m_generation;
    const QString issuer = m_state.baseURL;
    AuthAPIClient::Grant grant;
    try {
        grant = co_await api->refresh();
    } catch (const std::exception& error) {
        if (!self || generation != m_generation)
            co_return;
        if (isSessionRejection(error)) {
            expireSession(sessionExpired);
        } else {
            AuthState state = m_state;
            state.loading = false;
            state.lastError = AuthErrorMapping::message(error, AuthErrorMapping::Context::signIn);
            setState(state);
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;

    std::optional<QString> saveFailure;
    try {
        // Still the same account's session, kept under the account it was opened for. Bound to
        // a local first: g++ 12 mishandles temporaries inside a co_await expression.
        const QString item
            = StoredToken { grant.accessToken, issuer, m_account.value_or(grant.owner) }.encoded();
        co_await m_tokenStore->saveToken(item);
    } catch (const std::exception& error) {
        saveFailure = AuthErrorMapping::message(error, AuthErrorMapping::Context::signIn);
        qCWarning(lcAuth).noquote() << "refreshed token not saved:" << errorText(error);
    }
    if (!self)
        co_return;
    if (generation != m_generation) {
        // Signed out while the token was being saved: it must not stay behind.
        if (!m_state.authenticated)
            forgetStoredSession();
        co_return;
    }

    // The backend may have revoked the old token: the new one is used even when it could not be
    // saved, and the failure is reported.
    adoptToken(grant.accessToken);
    AuthState state = m_state;
    state.token = grant.accessToken;
    state.owner = grant.owner;
    state.authenticated = true;
    state.lastError = saveFailure;
    setState(state);

    co_await loadMe();
    if (!self || generation != m_generation)
        co_return;
    co_await checkClientCompatibility();
    if (!self || generation != m_generation)
        co_return;
    state = m_state;
    state.loading = false;
    setState(state);
}

void AuthController::setAgentApproved(bool approved)
{
    if (approved == m_agentApproved)
        return;
    m_agentApproved = approved;
    if (!approved)
        removeCredentialsFile();
    else if (m_state.authenticated && hasToken(m_state.token))
        adoptToken(*m_state.token);
}

void AuthController::adoptToken(const QString& token)
{
    // Nothing reads the file before the agent is approved, so no copy of the token lies on disk
    // until then.
    if (!m_mirror || !m_agentApproved)
        return;
    try {
        m_mirror->write(token);
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote() << "credentials file not written:" << errorText(error);
    }
}

void AuthController::persistBaseURL()
{
    if (m_defaults)
        m_defaults->setValue(baseURLDefaultsKey(), m_state.baseURL);
}

void AuthController::forgetStoredSession()
{
    forgetStoredToken();
    if (m_defaults)
        m_defaults->remove(baseURLDefaultsKey());
}

void AuthController::forgetStoredToken()
{
    Vorix::startDetached(
        this, [store = m_tokenStore.get()]() -> QCoro::Task<void> { return store->deleteToken(); },
        QStringLiteral("auth delete token"));
    removeCredentialsFile();
}

void AuthController::removeCredentialsFile()
{
    if (!m_mirror)
        return;
    try {
        m_mirror->remove();
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote() << "credentials file not removed:" << errorText(error);
    }
}

void AuthController::expireSession(const QString& reason)
{
    const Vorix::CancelToken previous = beginGeneration();
    forgetStoredSession();
    m_account.reset();
    AuthState state = AuthState::signedOut(m_state.baseURL);
    state.email = m_state.email;
    state.lastError = reason;
    setState(state);
    setClientCompat(std::nullopt);
    // Aborting resumes the old session's requests at once: the state must already be final.
    previous.cancel();
}

void AuthController::signOut()
{
    const Vorix::CancelToken previous = beginGeneration();
    forgetStoredSession();
    m_account.reset();
    setState(AuthState::signedOut(m_state.baseURL));
    setClientCompat(std::nullopt);
    // Aborting resumes the old session's requests at once: the state must already be final.
    previous.cancel();
}

void AuthController::setBaseURL(const QString& baseURL)
{
    AuthState state = m_state;
    state.baseURL = baseURL;
    if (baseURL == m_state.baseURL) {
        setState(state);
        return;
    }
    // Whatever was asked of the old backend ends with it, on the wire or still queued; the token
    // goes on in the new generation.
    const Vorix::CancelToken previous = beginGeneration();
    setState(state);
    previous.cancel();
}

QCoro::Task<bool> AuthController::signIn(QString email, QString password)
{
    return passwordFlow(std::move(email), std::move(password), false);
}

QCoro::Task<bool> AuthController::registerAccount(QString email, QString password)
{
    return passwordFlow(std::move(email), std::move(password), true);
}

QCoro::Task<bool> AuthController::passwordFlow(QString email, QString password, bool registering)
{
    QPointer<AuthController> self(this);
    const auto context
        = registering ? AuthErrorMapping::Context::register_ : AuthErrorMapping::Context::signIn;
    auto api = makeAPI(std::nullopt);
    if (!api) {
        AuthState state = AuthState::signedOut(m_state.baseURL);
        state.lastError = notConfigured;
        setState(state);
        co_return false;
    }
    AuthState state = m_state;
    state.loading = true;
    state.lastError.reset();
    setState(state);

    const quint64 generation = m_generation;
    const QString issuer = m_state.baseURL;
    const auto fail = [&](const std::exception& error) {
        AuthState failed = AuthState::signedOut(m_state.baseURL);
        failed.email = email;
        failed.lastError = AuthErrorMapping::message(error, context);
        qCInfo(lcAuth).noquote() << (registering ? "registration" : "sign-in")
                                 << "failed:" << errorText(error);
        setState(failed);
    };

    AuthAPIClient::Grant grant;
    try {
        // Not a conditional expression: g++ 12 mis-compiles co_await in both of its branches.
        if (registering)
            grant = co_await api->registerAccount(email, password);
        else
            grant = co_await api->login(email, password);
    } catch (const std::exception& error) {
        if (!self || generation != m_generation)
            co_return false;
        fail(error);
        co_return false;
    }
    if (!self || generation != m_generation)
        co_return false;

    try {
        // Bound to a local first: g++ 12 mishandles temporaries inside a co_await expression.
        const QString item = StoredToken { grant.accessToken, issuer, grant.owner }.encoded();
        co_await m_tokenStore->saveToken(item);
    } catch (const std::exception& error) {
        if (!self || generation != m_generation)
            co_return false;
        fail(error);
        co_return false;
    }
    if (!self || generation != m_generation)
        co_return false;

    // Bound to a local first: g++ 12 mishandles temporaries inside a co_await expression.
    auto finish = completeSignIn(grant, email, false);
    const bool signedIn = co_await std::move(finish);
    co_return signedIn;
}

QCoro::Task<bool> AuthController::devLogin(QString email)
{
    QPointer<AuthController> self(this);
    auto api = makeAPI(std::nullopt);
    if (!api) {
        AuthState state = m_state;
        state.lastError = notConfigured;
        setState(state);
        co_return false;
    }
    AuthState state = m_state;
    state.loading = true;
    state.lastError.reset();
    setState(state);

    const quint64 generation = m_generation;
    const QString issuer = m_state.baseURL;
    const auto fail = [&](const QString& text) {
        AuthState failed = m_state;
        failed.loading = false;
        failed.lastError = text;
        setState(failed);
    };

    try {
        const AuthAPIClient::DevConfig config = co_await api->devConfig();
        if (!self || generation != m_generation)
            co_return false;
        if (!config.enabled) {
            fail(devLoginDisabled);
            co_return false;
        }
    } catch (const std::exception& error) {
        if (self && generation == m_generation)
            fail(errorText(error));
        co_return false;
    }

    AuthAPIClient::Grant grant;
    try {
        grant = co_await api->devLoginEmail(email);
        if (!self || generation != m_generation)
            co_return false;
        // Bound to a local first: g++ 12 mishandles temporaries inside a co_await expression.
        const QString item = StoredToken { grant.accessToken, issuer, grant.owner }.encoded();
        co_await m_tokenStore->saveToken(item);
    } catch (const std::exception& error) {
        if (self && generation == m_generation)
            fail(errorText(error));
        co_return false;
    }
    if (!self || generation != m_generation)
        co_return false;

    // Bound to a local first: g++ 12 mishandles temporaries inside a co_await expression.
    auto finish = completeSignIn(grant, email, true);
    const bool signedIn = co_await std::move(finish);
    co_return signedIn;
}

QCoro::Task<std::optional<QString>> AuthController::refreshAccessToken()
{
    std::shared_ptr<RefreshFlight> flight = m_inflightRefresh;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        m_inflightRefresh = flight;
        // The refresh runs on its own, so it ends (and every waiter is answered) whichever of the
        // callers stops waiting first.
        Vorix::startDetached(
            this, [this, flight] { return runRefreshFlight(flight); },
            QStringLiteral("auth refresh"));
    }
    co_await AuthLatch::wait(flight->done);
    // A copy: QCoro's return_value moves from a non-const lvalue, and every waiter reads this.
    const std::optional<QString> result = flight->result;
    co_return result;
}

QCoro::Task<void> AuthController::runRefreshFlight(std::shared_ptr<RefreshFlight> flight)
{
    QPointer<AuthController> self(this);
    try {
        co_await refreshSession();
    } catch (...) {
        // refreshSession reports through the state; nothing else is expected here.
    }
    if (self) {
        if (m_state.authenticated)
            flight->result = m_state.token;
        if (m_inflightRefresh == flight)
            m_inflightRefresh.reset();
    }
    flight->done->open();
}

AuthController::TokenProvider AuthController::makeAccessTokenProvider()
{
    // Not a coroutine lambda: the work runs in a free coroutine that owns its own copy of the
    // guard, so no frame refers to the closure object.
    QPointer<AuthController> holder(this);
    return [holder, session = m_requestSession] { return currentTokenOf(holder, session); };
}

AuthController::TokenProvider AuthController::makeRefreshTokenProvider()
{
    QPointer<AuthController> holder(this);
    return [holder, session = m_requestSession] { return refreshedTokenOf(holder, session); };
}

bool AuthController::isSessionRejection(const std::exception& error)
{
    // A transport failure never means the backend rejected the session.
    if (dynamic_cast<const Vorix::NetworkError*>(&error))
        return false;
    return isSessionRejection(AuthErrorMapping::descriptiveText(error));
}

bool AuthController::isSessionRejection(const QString& errorText)
{
    static const char* const transient[] = {
        "nsurlerror",
        "networkerror",
        "could not connect",
        "connection refused",
        "network connection was lost",
        "hostname could not be resolved",
        "timed out",
        "http 500",
        "http 502",
        "http 503",
        "http 504",
    };
    static const char* const rejection[] = {
        "invalid_or_expired_token",
        "invalid_token",
        "user_inactive",
        "token_too_old",
        "expired_jwt",
        "invalid_jwt",
        "http 401",
        "http 403",
    };
    const QString text = errorText.toLower();
    for (const char* marker : transient) {
        if (text.contains(QLatin1String(marker)))
            return false;
    }
    for (const char* marker : rejection) {
        if (text.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

QCoro::Task<bool> AuthController::completeSignIn(
    AuthAPIClient::Grant grant, QString email, bool devMode)
{
    QPointer<AuthController> self(this);
    // A new session: whatever an older one still has in flight is dropped.
    const Vorix::CancelToken previous = beginGeneration();
    adoptToken(grant.accessToken);
    persistBaseURL();
    AuthState signedIn = AuthState::signedOut(m_state.baseURL);
    signedIn.token = grant.accessToken;
    signedIn.email = email;
    signedIn.owner = grant.owner;
    signedIn.authenticated = true;
    signedIn.devMode = devMode;
    m_account = grant.owner;
    setState(signedIn);
    previous.cancel();
    if (!self)
        co_return false;
    co_await loadMe();
    co_return bool(self);
}
