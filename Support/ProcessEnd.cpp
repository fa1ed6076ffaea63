#include "ProcessEnd.h"

#include "BackgroundWork.h"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace Vorix::ProcessEnd {

int leave(int status)
{
    if (backgroundPool()->activeThreadCount() == 0)
        return status;
    // quick_exit runs the registered flushes, then ends without writing out stdio's buffers.
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace Vorix::ProcessEnd
