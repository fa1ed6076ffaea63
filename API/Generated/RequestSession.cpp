#include "RequestSession.h"

#include <QHash>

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
    // Set before the signal: a request that looks the session up while the aborts run is refused.
    if (m_ended.exchange(true))
        return;
    Q_EMIT ended();
}

void RequestSession::forget()
{
    Table& shared = table();
    const std::lock_guard lock(shared.mutex);
    shared.sessions.removeIf([this](const auto& entry) { return entry.value().get() == this; });
}

std::shared_ptr<RequestSession> RequestSession::of(QByteArrayView authorization)
{
    const QByteArrayView token = bearerToken(authorization);
    if (token.isEmpty())
        return nullptr;
    Table& shared = table();
    const std::lock_guard lock(shared.mutex);
    return shared.sessions.value(token.toByteArray());
}

} // namespace Vorix
