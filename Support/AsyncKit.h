#pragma once

#include "CancelToken.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace Vorix {

// Sleeps on the event loop; throws CancelledError at once when `token` is cancelled (before or
// during the sleep).
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken token = {});

// Resumes on a later turn of the event loop, after what is waiting now (input, timers, paints,
// posted calls) has had its turn: work that could go on without a break gives the window its
// turn.
QCoro::Task<void> nextTurn();

// Starts a coroutine that nobody awaits. It is not started when `owner` is already gone; a
// CancelledError ends it quietly and any other exception is logged under `label`, never lost.
// The coroutine itself must still check its owner (by QPointer) after each await.
void startDetached(QObject *owner, std::function<QCoro::Task<void>()> work,
                   const QString &label = {});

} // namespace Vorix
