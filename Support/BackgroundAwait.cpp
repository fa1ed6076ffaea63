#include "BackgroundAwait.h"

#include "BackgroundWork.h"

#include <QCoroFuture>

namespace Vorix {

QCoro::Task<void> awaitInBackground(std::function<void()> work, CancelToken cancel)
{
    cancel.throwIfCancelled();
    QFuture<bool> done = runInBackground<bool>([work = std::move(work)] {
        work();
        return true;
    });
    co_await done;
    // Rethrows what the work threw.
    done.result();
    // The caller gave up while the pool worked: the work's result is no answer to it.
    cancel.throwIfCancelled();
}

} // namespace Vorix
