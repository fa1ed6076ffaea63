#include "ResourceWriteQueue.h"

#include <QCoroSignal>
#include <QHash>

#include <optional>

namespace Vorix {

namespace {

// The end of the newest write to each resource; an entry goes once that write ended and no
// later one came.
QHash<QString, CancelToken>& lastWrites()
{
    static QHash<QString, CancelToken> writes;
    return writes;
}

} // namespace

class ResourceWriteQueue::Turn
{
public:
    Turn(QString resource, CancelToken ended, std::optional<CancelToken> previous)
        : m_resource(std::move(resource))
        , m_ended(std::move(ended))
        , m_previous(std::move(previous))
    {
    }

    ~Turn()
    {
        auto& writes = lastWrites();
        const auto found = writes.constFind(m_resource);
        if (found != writes.constEnd() && *found == m_ended)
            writes.erase(found);
        // A write that ends before the one ahead of it (given up while waiting) hands its place
        // on only when that one ends.
        if (m_previous && !m_previous->isCancelled()) {
            const CancelToken ended = m_ended;
            m_previous->onCancel(m_previous->state(), [ended] { ended.cancel(); });
        } else {
            m_ended.cancel();
        }
    }

    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    const std::optional<CancelToken>& previous() const { return m_previous; }

private:
    QString m_resource;
    CancelToken m_ended;
    std::optional<CancelToken> m_previous;
};

std::shared_ptr<ResourceWriteQueue::Turn> ResourceWriteQueue::join(const QUrl& target)
{
    const QUrl bare = target.adjusted(
        QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    const QString resource
        = bare.toString(QUrl::RemovePath | QUrl::FullyEncoded) + bare.path(QUrl::FullyDecoded);
    auto& writes = lastWrites();
    std::optional<CancelToken> previous;
    if (const auto found = writes.constFind(resource); found != writes.constEnd())
        previous = *found;
    const CancelToken ended;
    writes.insert(resource, ended);
    return std::make_shared<Turn>(resource, ended, previous);
}

bool ResourceWriteQueue::isOrdered(QByteArrayView method, const QUrl& target)
{
    if (method == "GET" || method == "HEAD" || method == "OPTIONS")
        return false;
    return !target.path().endsWith(QLatin1String("/api/agent/message"));
}

bool ResourceWriteQueue::mustWait(const Turn& turn)
{
    return turn.previous() && !turn.previous()->isCancelled();
}

QCoro::Task<void> ResourceWriteQueue::wait(std::shared_ptr<Turn> turn, CancelToken cancel)
{
    cancel.throwIfCancelled();
    if (!mustWait(*turn))
        co_return;
    // Woken by the end of the write ahead, or by the caller giving up.
    const CancelToken woken;
    QObject listener;
    // From the event loop: the write ahead is still ending when it hands its place on.
    turn->previous()->onCancel(&listener, [woken] {
        QMetaObject::invokeMethod(
            woken.state(), [woken] { woken.cancel(); }, Qt::QueuedConnection);
    });
    cancel.onCancel(&listener, [woken] { woken.cancel(); });
    if (!woken.isCancelled())
        co_await qCoro(woken.state(), &CancelState::cancelled);
    cancel.throwIfCancelled();
}

} // namespace Vorix
