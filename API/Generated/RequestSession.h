#pragma once

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Vorix {

// The requests made under one signed-in session. A backend request belongs to the session whose
// bearer token it carries, whichever client or caller made it: it joins the session as it is
// started (DispatchedRequest), and ending the session aborts it, on the wire or still waiting for
// one of Qt's connections to the host. A request started later with one of an ended session's
// tokens is refused before anything is sent.
//
// Invariant: once `end()` has returned, no request carrying a token of this session starts, and
// every one started is being aborted, those still queued for a connection before those on the
// wire, however it was made. (Qt aborts on its own thread, within a turn of its loop.)
//
// Sessions and their tokens are kept in one process-wide table; a token adopted again by a newer
// session belongs to that one from then on. Made, fed and ended on the main thread; looked up from
// any thread.
class RequestSession : public std::enable_shared_from_this<RequestSession>
{
public:
    // A session that holds no token yet.
    static std::shared_ptr<RequestSession> begin();
    ~RequestSession();

    // Requests carrying `token` belong to this session from now on (sign-in, restore, refresh).
    // An empty token is no credential and joins nothing.
    void adopt(const QString& token);
    // Aborts every request of the session and refuses every later one. Ending twice is harmless.
    // The newest go first: a request still queued for a connection is gone before the abort of
    // one on the wire frees that connection for it.
    void end();
    bool hasEnded() const;
    // Forgets the session's tokens: their owner is gone, and a request carrying one later belongs
    // to no session.
    void forget();

    // The session the credential of an "Authorization" header value belongs to ("Bearer <token>");
    // null when no session has adopted that token.
    static std::shared_ptr<RequestSession> of(QByteArrayView authorization);

    // Makes `request` one of the session's: `abort` runs on its thread when the session ends while
    // it is still there. False, and nothing joined, when the session has ended already.
    bool join(QObject* request, std::function<void()> abort);

private:
    struct Member
    {
        QPointer<QObject> request;
        std::function<void()> abort;
    };

    RequestSession() = default;
    mutable std::mutex m_mutex;
    bool m_ended = false;
    QList<Member> m_members;
};

} // namespace Vorix
