/*
 * Measures a thread's processor time per event loop turn by taking a mark around each wait of its
 * dispatcher. The state is thread-local, so threads don't affect each other.
 */
#include "EventLoopTurn.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <ctime>

namespace Vorix::EventLoopTurn {

namespace {

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Most idle work waits this many turns in a row at most.
constexpr int mostWaits = 3;

struct Turn
{
    // Negative until the first mark, which `spentMilliseconds` makes itself if the loop hasn't
    // yet.
    double startedAt = -1;
    bool following = false;
};

thread_local Turn turn;

} // namespace

void follow()
{
    if (turn.following)
        return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher)
        return;
    turn.following = true;
    // Emitted on the dispatcher's own thread, around each wait for events.
    const auto mark = [] { turn.startedAt = threadMilliseconds(); };
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, mark,
        Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, mark,
        Qt::DirectConnection);
    // Lets a later dispatcher on the thread be followed; otherwise the early return in `follow`
    // would block it.
    QObject::connect(dispatcher, &QObject::destroyed, [] { turn.following = false; });
}

double spentMilliseconds()
{
    follow();
    const double now = threadMilliseconds();
    if (turn.startedAt < 0)
        turn.startedAt = now;
    return now - turn.startedAt;
}

bool shouldWait(double busy, int waited)
{
    // After three waits the answer is false whatever the turn has cost, and the clock isn't read.
    return waited < mostWaits && spentMilliseconds() >= busy;
}

} // namespace Vorix::EventLoopTurn
