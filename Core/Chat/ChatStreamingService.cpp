/*
 * Runs reply coroutines and keeps a map from key to the handle of the latest one. start()
 * registers a handle and launches runOperation, which awaits the operation and then calls back to
 * remove the entry. That callback may run inside start() or inside a cancel, so the map is brought
 * up to date before control is handed over.
 */
#include "ChatStreamingService.h"

#include "Support/Logging.h"
#include "Support/VorixError.h"

ChatStreamingService::ChatStreamingService()
    : m_alive(std::make_shared<bool>(true))
{
}

ChatStreamingService::~ChatStreamingService()
{
    *m_alive = false;
    // The flag is already false, so a reply that ends during this call leaves the map alone.
    cancelAll();
}

namespace {

// Parameters are taken by value because the coroutine frame must own them after start() has
// returned.
QCoro::Task<void> runOperation(
    ChatStreamingService::Operation operation, Vorix::CancelToken token, std::function<void()> done)
{
    try {
        co_await operation(token);
    } catch (const Vorix::CancelledError&) {
    } catch (const std::exception& error) {
        qCWarning(lcCore).noquote() << "reply task failed:" << error.what();
    }
    done();
}

} // namespace

ChatStreamingService::Handle ChatStreamingService::start(const QString& key, Operation operation)
{
    if (const auto it = m_tasks.constFind(key); it != m_tasks.cend())
        it->cancel.cancel();
    const Handle handle { m_nextID++, Vorix::CancelToken() };
    // Registered before the launch: an operation that never suspends finishes inside runOperation,
    // and its callback must find the entry to remove it.
    m_tasks.insert(key, handle);
    std::weak_ptr<bool> alive = m_alive;
    runOperation(std::move(operation), handle.cancel, [this, alive, key, id = handle.id] {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        const auto it = m_tasks.constFind(key);
        // If reply 1 was replaced by reply 2 under the same key, the late end of reply 1 finds id
        // 2 and removes nothing.
        if (it != m_tasks.cend() && it->id == id)
            m_tasks.erase(it);
    });
    return handle;
}

std::optional<ChatStreamingService::Handle> ChatStreamingService::task(const QString& key) const
{
    const auto it = m_tasks.constFind(key);
    if (it == m_tasks.cend())
        return std::nullopt;
    return *it;
}

void ChatStreamingService::cancel(const QString& key)
{
    const auto it = m_tasks.find(key);
    if (it == m_tasks.end())
        return;
    // Copied because the token must outlive the erased entry.
    const Handle handle = *it;
    m_tasks.erase(it);
    handle.cancel.cancel();
}

void ChatStreamingService::cancelAll()
{
    // Cancelling may end a reply at once, which removes entries: work on a copy.
    const QHash<QString, Handle> tasks = std::exchange(m_tasks, {});
    for (const Handle& handle : tasks)
        handle.cancel.cancel();
}

QSet<QString> ChatStreamingService::activeKeys() const
{
    QSet<QString> keys;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        keys.insert(it.key());
    return keys;
}
