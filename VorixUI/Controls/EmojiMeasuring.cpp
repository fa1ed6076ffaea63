#include "EmojiMeasuring.h"

#include "Support/EventLoopTurn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>

namespace {

thread_local EmojiMeasuring::Budget* openBudget = nullptr;
// What the budget scopes of this turn of the event loop may still measure; -1: none opened yet.
thread_local int leftThisTurn = -1;
std::atomic<quint64> measuredCount { 0 };

// How long one slice measures before the event loop gets the thread back.
constexpr int sliceMilliseconds = 10;

} // namespace

struct EmojiMeasuring::Private
{
    QMutex mutex;
    std::deque<std::function<void()>> queue;
    QTimer slice;
    // How many turns in a row the slice waited for one of its own.
    int waited = 0;
};

EmojiMeasuring::EmojiMeasuring()
    : d(std::make_unique<Private>())
{
    d->slice.setSingleShot(true);
    d->slice.setInterval(0);
    connect(&d->slice, &QTimer::timeout, this, &EmojiMeasuring::measureSlice);
    if (QCoreApplication* application = QCoreApplication::instance();
        application && application->thread() == QThread::currentThread())
        Vorix::EventLoopTurn::follow();
}

EmojiMeasuring::~EmojiMeasuring() = default;

EmojiMeasuring& EmojiMeasuring::shared()
{
    static EmojiMeasuring* instance = [] {
        auto* made = new EmojiMeasuring;
        if (QCoreApplication* application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *instance;
}

void EmojiMeasuring::later(std::function<void()> measure)
{
    {
        const QMutexLocker lock(&d->mutex);
        d->queue.push_back(std::move(measure));
    }
    QMetaObject::invokeMethod(this, [this] {
        Vorix::EventLoopTurn::follow();
        if (!d->slice.isActive())
            d->slice.start();
    });
}

void EmojiMeasuring::measureSlice()
{
    // A slice takes what is left of its length in this turn, and waits for a turn of its own
    // when this one has spent that already (a long reply laid out): the two together would hold
    // input for both.
    if (Vorix::EventLoopTurn::shouldWait(sliceMilliseconds, d->waited)) {
        ++d->waited;
        d->slice.start();
        return;
    }
    d->waited = 0;
    const double allowed = sliceMilliseconds - Vorix::EventLoopTurn::spentMilliseconds();
    QElapsedTimer spent;
    spent.start();
    bool measuredSome = false;
    for (;;) {
        std::function<void()> measure;
        {
            const QMutexLocker lock(&d->mutex);
            if (d->queue.empty())
                break;
            // At least one a slice, however busy the turn.
            if (measuredSome && double(spent.nsecsElapsed()) / 1e6 >= allowed) {
                d->slice.start();
                return;
            }
            measure = std::move(d->queue.front());
            d->queue.pop_front();
        }
        measure();
        measuredSome = true;
    }
    // `measured` comes in a turn of its own: whoever laid out placeholders lays out again then.
    if (measuredSome) {
        d->slice.start();
        return;
    }
    ++measuredCount;
    Q_EMIT measured();
}

quint64 EmojiMeasuring::generation() { return measuredCount; }

int EmojiMeasuring::deferredSoFar() { return openBudget ? openBudget->deferred() : 0; }

bool EmojiMeasuring::waitUntilIdle(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        {
            const QMutexLocker lock(&d->mutex);
            if (d->queue.empty() && !d->slice.isActive())
                return true;
        }
        if (waited.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

EmojiMeasuring::Budget::Budget()
    : m_outer(openBudget)
{
    openBudget = this;
    // The turn's budget is filled by its first scope and emptied when the event loop turns.
    if (leftThisTurn < 0) {
        leftThisTurn = emojiPerTurn;
        QTimer::singleShot(0, &shared(), [] { leftThisTurn = -1; });
    }
}

EmojiMeasuring::Budget::~Budget() { openBudget = m_outer; }

EmojiMeasuring::Budget* EmojiMeasuring::Budget::current() { return openBudget; }

bool EmojiMeasuring::Budget::spend()
{
    if (leftThisTurn > 0) {
        --leftThisTurn;
        return true;
    }
    ++m_deferred;
    return false;
}
