#pragma once

#include "CancelToken.h"

#include <QCoroTask>

#include <functional>

namespace Vorix {

// Answers up to this many bytes are decoded where they arrive: sending them to the pool and back
// would cost more than reading them.
inline constexpr qsizetype inlineDecodeLimit = 64 * 1024;

// Runs `work` on backgroundPool() and waits for it without holding up the calling thread; what it
// throws is rethrown. A cancel through `cancel` that comes while it runs still ends the wait with
// CancelledError, whatever the work gave.
QCoro::Task<void> awaitInBackground(std::function<void()> work, CancelToken cancel = {});

} // namespace Vorix
