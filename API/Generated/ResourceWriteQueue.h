#pragma once

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

namespace Vorix {

// Changes to one resource go out one after another, in the order they were asked for: a write
// waits until every earlier write to the same resource has ended (answered, failed or given up)
// before it is sent, so the server applies them in the user's order and the last one wins.
//
// Invariant: for each resource, at most one write is between the end of its wait and the end of
// its turn, and waits end in the order the places were taken. A write given up while it waits
// keeps its place until the one before it ends, so nothing behind it overtakes an earlier write.
//
// The queue is process-wide, so every client and copy of one shares it: a write of the raw client
// and one of the generated client to the same resource take their turns in one line. Main thread.
class ResourceWriteQueue
{
public:
    // One write's place; its turn ends when the last copy goes.
    class Turn;

    // Takes the next place for a write to `target`'s resource, behind every earlier write to it.
    // The resource is the URL without its query, fragment, user or trailing "/", its path
    // compared decoded, so the clients' different ways of escaping a path name one resource.
    static std::shared_ptr<Turn> join(const QUrl& target);
    // Whether a request of `method` to `target` takes a place in its resource's line: every write
    // (every method but the reads) to a URL that names what it changes. A message to the agent
    // names its conversation in its body, not its URL: ordering it here would hold a message to
    // one conversation behind the reply in another, and each conversation orders its own messages.
    static bool isOrdered(QByteArrayView method, const QUrl& target);
    // Whether a write ahead of `turn` has not ended yet.
    static bool mustWait(const Turn& turn);
    // Waits until every write ahead of `turn` has ended. Throws CancelledError when `cancel` fires
    // first; the write then is not sent.
    static QCoro::Task<void> wait(std::shared_ptr<Turn> turn, CancelToken cancel = {});
};

} // namespace Vorix
