#include "BackgroundWork.h"

#include <QThreadPool>

namespace Vorix {

QThreadPool* backgroundPool()
{
    // Made on first use; at exit it waits for the tasks still running, as Qt's global pool did.
    static QThreadPool pool;
    return &pool;
}

void startInBackground(std::function<void()> task) { backgroundPool()->start(std::move(task)); }

} // namespace Vorix
