#pragma once

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace Vorix {

// Changes to one resource go out one after another, in the order they were asked for: a write
// waits until every earlier write to the same resource has ended (answered, failed or given up)
// before it is sent, so the server applies them in the user's order and the last one wins.
//
// Invariant: for each resource, at most one write is between its turn and its end, and turns are
// given in the order `enter` was called. A write given up while it waits keeps its place until
// the one before it ends, so nothing behind it overtakes an earlier write.
//
// The queue is process-wide, so every client and copy of one shares it. Main thread.
class ResourceWriteQueue
{
public:
    // One write's turn; it ends when the last copy goes.
    class Turn;

    // Waits for the turn of a write to `resource` (its URL without query). Throws CancelledError
    // when `cancel` fires first; the write then is not sent.
    static QCoro::Task<std::shared_ptr<Turn>> enter(QString resource, CancelToken cancel = {});
};

} // namespace Vorix
