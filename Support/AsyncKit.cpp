#include "AsyncKit.h"

#include "Logging.h"
#include "VorixError.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTimer>

#include <coroutine>

namespace Vorix {

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    token.throwIfCancelled();
    // One object that fires either way, so the frame always resumes exactly once.
    CancelState waker;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(duration);
    QObject::connect(&timer, &QTimer::timeout, &waker, &CancelState::cancel);
    token.onCancel(&waker, [&waker] { waker.cancel(); });
    timer.start();
    co_await qCoro(&waker, &CancelState::cancelled);
    timer.stop();
    token.throwIfCancelled();
}

QCoro::Task<void> nextTurn()
{
    // A call posted now runs once the event loop has delivered what waits before it: input and
    // timers that are due, paints and calls posted earlier. Posted to the application, it resumes
    // the frame whoever else has gone meanwhile; only an application that ends first drops it.
    struct Later
    {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> frame) const
        {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [frame] { frame.resume(); }, Qt::QueuedConnection);
        }
        void await_resume() const noexcept { }
    };
    co_await Later {};
}

namespace {

QCoro::Task<void> runGuarded(QPointer<QObject> owner, std::function<QCoro::Task<void>()> work,
                             QString label)
{
    if (!owner)
        co_return;
    try {
        co_await work();
    } catch (const CancelledError &) {
    } catch (const std::exception &error) {
        qCWarning(lcAsync).noquote() << "detached task" << label << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcAsync).noquote() << "detached task" << label << "failed with an unknown error";
    }
}

} // namespace

void startDetached(QObject *owner, std::function<QCoro::Task<void>()> work, const QString &label)
{
    // The task is eager: it runs to its first suspension here and frees itself when it ends.
    runGuarded(QPointer<QObject>(owner), std::move(work), label);
}

} // namespace Vorix
