#pragma once

#include "AgentCredentialMirror.h"
#include "AuthAPIClient.h"
#include "AuthState.h"
#include "TokenStore.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AuthLatch;

namespace Vorix {
class RequestSession;
class UserDefaults;
}

// Owns the signed-in session: the access token, what the backend says about the user and its
// client-compatibility answer. It restores a stored token at start and validates it, refreshes
// the token once for all concurrent callers, mirrors it for the local agent daemon and clears it
// at sign-out. Every backend-facing client gets its token through the two providers made here.
//
// Main thread only. A result that arrives after a sign-out (or after the session expired or was
// replaced by a new sign-in) belongs to an older session generation and is dropped, so nothing
// late can sign the user back in.
class AuthController : public QObject
{
    Q_OBJECT
public:
    // Builds the backend API for a base URL, sending `token` as bearer credential when given.
    // Yields nullptr for a base URL that is not usable. Requests made through it stop when
    // `cancel` is cancelled (sign-out).
    using APIFactory = std::function<std::unique_ptr<AuthAPIClient>(const QString& baseURL,
        const std::optional<QString>& token, const Vorix::CancelToken& cancel)>;
    // Yields a token (or nothing) on the main thread; safe to keep after the controller is gone.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    // The settings key under which the base URL of the last sign-in is kept, for the login view.
    // The token itself is stored with the backend that issued it and goes to no other.
    static QString baseURLDefaultsKey() { return QStringLiteral("vorix.auth.baseURL.v1"); }

    // `mirror` absent: no credentials file. `defaults` null: the base URL is not persisted
    // (previews, tests). The stored token is asked for by construction; what it is, is applied
    // from the event loop.
    AuthController(APIFactory apiFactory, std::unique_ptr<TokenStore> tokenStore,
        const QString& baseURL, std::optional<AgentCredentialMirror> mirror,
        Vorix::UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~AuthController() override;

    // A signed-in controller for previews: an in-memory token, no backend, no mirror, nothing
    // persisted.
    static AuthController* preview(QObject* parent = nullptr);

    const AuthState& state() const { return m_state; }
    // The account of the signed-in session as the backend named it when it issued the session's
    // token (kept with the token); nothing while signed out. What the application keeps for a
    // signed-in user belongs to this account at `state().baseURL` (AccountStorage).
    const std::optional<QString>& account() const { return m_account; }
    const std::optional<AuthAPIClient::ClientCompat>& clientCompat() const
    {
        return m_clientCompat;
    }
    TokenStore& tokenStore() const { return *m_tokenStore; }
    const std::optional<AgentCredentialMirror>& agentCredentialMirror() const { return m_mirror; }

    // Whether the stored token has been read (the start-up restore has ended).
    bool isInitialRestoreDone() const;
    // Starts the start-up restore now instead of at the next turn of the event loop (once only).
    // For the owner, once everything that listens to the controller is connected: a restored
    // session is then being checked with the backend while the first frame is painted.
    void startInitialRestore();
    // Waits for the start-up restore, then validates a restored session with the backend
    // (current user, refresh on rejection, compatibility check).
    QCoro::Task<void> awaitInitialRestore();

    // A different backend starts a new generation: every request asked of the old one ends, on
    // the wire or still queued, and results of the old generation are dropped.
    void setBaseURL(const QString& baseURL);
    // Whether the user approved the local agent daemon, the only reader of the credentials file:
    // the file is written (now, and at every token change) only while it is approved, and
    // removed when the approval is withdrawn. Not approved until told.
    void setAgentApproved(bool approved);
    void signOut();

    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> registerAccount(QString email, QString password);
    QCoro::Task<bool> devLogin(QString email);

    // Refreshes once for all concurrent callers; yields the token to use afterwards (the old one
    // after a transient failure, nothing after a rejection). While nothing is signed in it yields
    // nothing and changes nothing.
    QCoro::Task<std::optional<QString>> refreshAccessToken();

    // The token closures of the signed-in session current now, for the work made under it (a
    // shell's controllers). Once that session has ended (sign-out, expiry, another sign-in, the
    // controller gone), asking either one ends the request that asked with CancelledError, as the
    // session's end aborts those already made: work of an ended session sends nothing more, with
    // a token or without one.
    TokenProvider makeAccessTokenProvider();
    TokenProvider makeRefreshTokenProvider();

    // Whether a failure means the backend rejected the session (rather than being unreachable).
    static bool isSessionRejection(const std::exception& error);
    static bool isSessionRejection(const QString& errorText);

Q_SIGNALS:
    void stateChanged();
    void clientCompatChanged();

private:
    struct RefreshFlight;

    QCoro::Task<void> restoreStoredToken();
    QCoro::Task<void> validateRestoredSession();
    QCoro::Task<bool> passwordFlow(QString email, QString password, bool registering);
    QCoro::Task<void> runRefreshFlight(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<void> refreshSession();
    QCoro::Task<void> loadMe();
    // Asks the backend who the restored token belongs to; while it cannot be reached, asks again
    // after a pause that doubles from 2 s up to a minute.
    QCoro::Task<void> checkRestoredSession();
    // Adopts a granted token as a new session (sign-in, registration, development sign-in).
    QCoro::Task<bool> completeSignIn(AuthAPIClient::Grant grant, QString email, bool devMode);
    QCoro::Task<void> checkClientCompatibility();
    // The compatibility answer of `api` (which must outlive the task), nothing when it fails.
    static QCoro::Task<std::optional<AuthAPIClient::ClientCompat>> askClientCompatibility(
        AuthAPIClient* api);
    void applyMe(const AuthAPIClient::Me& me);
    void expireSession(const QString& reason);
    // Drops the stored token, the credentials file and the persisted base URL; errors are ignored.
    void forgetStoredSession();
    // Drops the stored token and the credentials file; errors are ignored.
    void forgetStoredToken();
    void removeCredentialsFile();
    // Mirrors the token into the credentials file, while the agent is approved.
    void adoptToken(const QString& token);
    void persistBaseURL();

    std::unique_ptr<AuthAPIClient> makeAPI(const std::optional<QString>& token) const;
    void setState(AuthState state);
    void setClientCompat(std::optional<AuthAPIClient::ClientCompat> compat);
    // Starts a new session generation: results of the old one are dropped from now on. Returns
    // the old generation's cancel token, to cancel once the new state is in place; cancelling it
    // also ends every backend request carrying a token of that generation (RequestSession).
    Vorix::CancelToken beginGeneration();
    void startRequestSession();

    AuthState m_state;
    std::optional<QString> m_account;
    std::optional<AuthAPIClient::ClientCompat> m_clientCompat;
    APIFactory m_apiFactory;
    std::unique_ptr<TokenStore> m_tokenStore;
    std::optional<AgentCredentialMirror> m_mirror;
    Vorix::UserDefaults* m_defaults = nullptr;
    bool m_agentApproved = false;
    std::shared_ptr<RefreshFlight> m_inflightRefresh;
    std::shared_ptr<AuthLatch> m_initialRestore;
    bool m_initialRestoreStarted = false;
    // The read of the stored token, started by construction and awaited by the restore.
    std::optional<QCoro::Task<std::optional<QString>>> m_storedTokenRead;
    quint64 m_generation = 0;
    int m_recheckDelayMs = 0;
    Vorix::CancelToken m_generationCancel;
    // The requests of the current generation, and every generation this controller began (their
    // tokens are forgotten when it goes).
    std::shared_ptr<Vorix::RequestSession> m_requestSession;
    std::vector<std::shared_ptr<Vorix::RequestSession>> m_requestSessions;
};
