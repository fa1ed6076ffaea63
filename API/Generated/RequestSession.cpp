/*
 * Finds the session a request belongs to by its bearer token, and aborts the session's requests
 * when it ends. The shared table maps tokens to sessions, while each session lists its own
 * requests with their abort functions. A caller looks the session up with of, then calls join,
 * whose false means the request must not start. The table's mutex and a session's mutex are never
 * held together here, so they need no order between them.
 */
#include "RequestSession.h"

#include <QHash>
#include <QThread>

#include <mutex>

namespace Vorix {

namespace {

struct Table
{
    std::mutex mutex;
    // Token bytes -> the session that adopted them last. Ended sessions stay, so their tokens
    // keep being refused; there is one per sign-in, so the table stays small.
    QHash<QByteArray, std::shared_ptr<RequestSession>> sessions;
};

Table& table()
{
    static Table instance;
    return instance;
}

// The result is a view into the caller's header value and lives no longer than it. "bearer abc "
// gives "abc"; another scheme, or "Bearer " with nothing after it, gives an empty view.
QByteArrayView bearerToken(QByteArrayView authorization)
{
    constexpr QByteArrayView scheme("Bearer ");
    if (authorization.size() <= scheme.size()
        || QByteArrayView(authorization.first(scheme.size())).compare(scheme, Qt::CaseInsensitive)
            != 0)
        return {};
    return authorization.sliced(scheme.size()).trimmed();
}

} // namespace

std::shared_ptr<RequestSession> RequestSession::begin()
{
    // The constructor is private, out of make_shared's reach; adopt needs a shared_ptr owner for
    // shared_from_this.
    return std::shared_ptr<RequestSession>(new RequestSession());
}

RequestSession::~RequestSession() = default;

void RequestSession::adopt(const QString& token)
{
    if (token.isEmpty())
        return;
    Table& shared = table();
    const std::lock_guard lock(shared.mutex);
    shared.sessions.insert(token.toUtf8(), shared_from_this());
}

void RequestSession::end()
{
    QList<Member> members;
    {
        const std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        // Set under the same lock that takes the list, so a join on another thread either is in
        // the list and gets aborted, or sees the flag and is refused.
        m_ended = true;
        members = std::exchange(m_members, {});
    }
    for (auto member = members.crbegin(); member != members.crend(); ++member) {
        if (!member->request)
            continue;
        // Runs with the mutex released, since a direct abort may call back into this session. A
        // request on another thread gets its abort through that thread's event loop, and Qt drops
        // the call if the request is deleted first.
        QMetaObject::invokeMethod(member->request.data(), member->abort,
            member->request->thread() == QThread::currentThread() ? Qt::DirectConnection
                                                                  : Qt::QueuedConnection);
    }
}

bool RequestSession::hasEnded() const
{
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

bool RequestSession::join(QObject* request, std::function<void()> abort)
{
    const std::lock_guard lock(m_mutex);
    if (m_ended)
        return false;
    // Members that went are dropped as new ones come, so a long session keeps no trail.
    m_members.removeIf([](const Member& member) { return member.request.isNull(); });
    m_members.append({ request, std::move(abort) });
    return true;
}

void RequestSession::forget()
{
    Table& shared = table();
    const std::lock_guard lock(shared.mutex);
    // Matched by session, as one session may have adopted several tokens; a token a newer session
    // took over stays with that one.
    shared.sessions.removeIf([this](const auto& entry) { return entry.value().get() == this; });
}

std::shared_ptr<RequestSession> RequestSession::of(QByteArrayView authorization)
{
    const QByteArrayView token = bearerToken(authorization);
    if (token.isEmpty())
        return nullptr;
    Table& shared = table();
    const std::lock_guard lock(shared.mutex);
    // An unknown token gives null. The returned shared_ptr keeps the session alive after the lock
    // is released, even if its tokens are forgotten meanwhile.
    return shared.sessions.value(token.toByteArray());
}

} // namespace Vorix
