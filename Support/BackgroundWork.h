#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>

class QThreadPool;

namespace Vorix {

// The application's own threads for blocking work off the GUI thread (walking folders, reading
// files). Qt's global pool is left to Qt: its raster engine shares a large fill out among that
// pool's threads and waits for them, so long work there would hold up painting.
QThreadPool* backgroundPool();

// Runs `task` on backgroundPool().
void startInBackground(std::function<void()> task);

// Runs `work` on backgroundPool(); the future gives its result, or rethrows what it threw.
template <typename T> QFuture<T> runInBackground(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    startInBackground([promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace Vorix
