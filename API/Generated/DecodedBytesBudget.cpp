/*
 * Keeps one process-wide list of holders in order of age, their byte total and the callbacks of
 * those refused, all under one mutex. A grant either adds to a holding or queues a callback. Bytes
 * coming back empty that queue, and the callbacks run after the lock is let go, so a woken holder
 * has to ask again.
 */
#include "DecodedBytesBudget.h"

#include <QList>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Vorix::DecodedBytesBudget {

namespace {

struct Holding
{
    Holder holder;
    qint64 bytes;
};

struct State
{
    std::mutex mutex;
    // In the order they first held anything: the first is the oldest holder.
    QList<Holding> holdings;
    qint64 used = 0;
    QList<std::pair<Holder, std::function<void()>>> waiting;
};

State& state()
{
    static State shared;
    return shared;
}

// Called with the lock held: the wakers to call once it is let go.
QList<std::function<void()>> takeWaiting(State& s)
{
    QList<std::function<void()>> wakers;
    for (auto& [holder, wake] : s.waiting)
        wakers.append(std::move(wake));
    s.waiting.clear();
    return wakers;
}

void wakeAll(const QList<std::function<void()>>& wakers)
{
    // Runs without the lock: the mutex is not recursive, so a callback that calls grant at once
    // would otherwise lock it twice.
    for (const auto& wake : wakers)
        wake();
}

} // namespace

qint64 grant(Holder holder, qint64 wanted, std::function<void()> wake)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    const auto found = std::find_if(s.holdings.begin(), s.holdings.end(),
        [holder](const Holding& h) { return h.holder == holder; });
    // With no holdings yet, the asker becomes the oldest.
    const bool oldest = s.holdings.isEmpty() || found == s.holdings.begin();
    const qint64 oldestBytes = s.holdings.isEmpty() ? 0 : s.holdings.first().bytes;
    // The oldest holder's bytes are not counted against the others.
    const qint64 room = total - (s.used - oldestBytes);
    // If the oldest holds 50 MiB and another 40, room is 64 - (90 - 50) = 24 MiB: the other asking
    // for 30 gets 24, the oldest gets all it asks for.
    const qint64 granted = oldest ? wanted : std::clamp<qint64>(room, 0, wanted);
    if (granted <= 0) {
        s.waiting.append({ holder, std::move(wake) });
        return 0;
    }
    if (found == s.holdings.end())
        s.holdings.append({ holder, granted });
    else
        found->bytes += granted;
    s.used += granted;
    return granted;
}

void giveBack(Holder holder, qint64 bytes)
{
    QList<std::function<void()>> wakers;
    {
        State& s = state();
        const std::lock_guard lock(s.mutex);
        const auto found = std::find_if(s.holdings.begin(), s.holdings.end(),
            [holder](const Holding& h) { return h.holder == holder; });
        if (found == s.holdings.end() || bytes <= 0)
            return;
        bytes = std::min(bytes, found->bytes);
        // A holding that drops to zero stays listed, so its holder keeps its place in the order of
        // age.
        found->bytes -= bytes;
        s.used -= bytes;
        wakers = takeWaiting(s);
    }
    wakeAll(wakers);
}

void release(Holder holder)
{
    QList<std::function<void()>> wakers;
    {
        State& s = state();
        const std::lock_guard lock(s.mutex);
        // Dropped even when nothing is held, so a callback still queued here is not called after
        // its holder has gone.
        s.waiting.removeIf([holder](const auto& waiting) { return waiting.first == holder; });
        const auto found = std::find_if(s.holdings.begin(), s.holdings.end(),
            [holder](const Holding& h) { return h.holder == holder; });
        if (found == s.holdings.end())
            return;
        s.used -= found->bytes;
        // When the first entry goes, the next becomes the oldest and is no longer refused.
        s.holdings.erase(found);
        wakers = takeWaiting(s);
    }
    wakeAll(wakers);
}

qint64 held()
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return s.used;
}

bool oldestWaits()
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (s.holdings.isEmpty())
        return false;
    const Holder oldest = s.holdings.first().holder;
    return std::any_of(s.waiting.cbegin(), s.waiting.cend(),
        [oldest](const auto& waiting) { return waiting.first == oldest; });
}

} // namespace Vorix::DecodedBytesBudget
