#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace Vorix {

// The requests made under one signed-in session. A backend request belongs to the session whose
// bearer token it carries, whichever client or caller made it: it joins the session as it is
// started (DispatchedRequest), and ending the session aborts it, on the wire or still waiting for
// one of Qt's connections to the host. A request started later with one of an ended session's
// tokens is refused before anything is sent.
//
// Invariant: once `end()` has returned, no request carrying a token of this session is sent,
// however it was made or queued.
//
// Sessions and their tokens are kept in one process-wide table; a token adopted again by a newer
// session belongs to that one from then on. Made, fed and ended on the main thread; looked up from
// any thread.
class RequestSession : public QObject, public std::enable_shared_from_this<RequestSession>
{
    Q_OBJECT
public:
    // A session that holds no token yet.
    static std::shared_ptr<RequestSession> begin();
    ~RequestSession() override;

    // Requests carrying `token` belong to this session from now on (sign-in, restore, refresh).
    // An empty token is no credential and joins nothing.
    void adopt(const QString& token);
    // Aborts every request of the session and refuses every later one. Ending twice is harmless.
    void end();
    bool hasEnded() const { return m_ended.load(); }
    // Forgets the session's tokens: their owner is gone, and a request carrying one later belongs
    // to no session.
    void forget();

    // The session the credential of an "Authorization" header value belongs to ("Bearer <token>");
    // null when no session has adopted that token.
    static std::shared_ptr<RequestSession> of(QByteArrayView authorization);

Q_SIGNALS:
    void ended();

private:
    RequestSession() = default;
    std::atomic<bool> m_ended = false;
};

} // namespace Vorix
