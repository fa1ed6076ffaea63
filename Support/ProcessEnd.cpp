#include "ProcessEnd.h"

#include "BackgroundWork.h"

#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace Vorix::ProcessEnd {

namespace {

std::atomic<bool> ending { false };

// Only the first caller may run the flushes: quick_exit is not to be entered twice.
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

} // namespace

int leave(int status)
{
    if (backgroundPool()->activeThreadCount() == 0 && !ending.load())
        return status;
    if (ending.exchange(true))
        waitForTheEnd();
    // quick_exit runs the registered flushes, then ends without writing out stdio's buffers.
    std::fflush(nullptr);
    std::quick_exit(status);
}

void endNow(int status, std::chrono::milliseconds flushBound)
{
    if (ending.exchange(true))
        waitForTheEnd();
    // A flush that cannot finish (a disk that stopped answering, a lock held by the thread that
    // is stuck) cannot hold the end past its bound.
    std::thread([status, flushBound] {
        std::this_thread::sleep_for(flushBound);
        ::_exit(status);
    }).detach();
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace Vorix::ProcessEnd
