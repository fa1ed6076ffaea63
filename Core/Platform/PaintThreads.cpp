/*
 * Caps Qt's global pool at two threads, one on a single-processor machine.
 */
#include "PaintThreads.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace PaintThreads {

void limit()
{
    QThreadPool::globalInstance()->setMaxThreadCount(std::min(2, QThread::idealThreadCount()));
}

} // namespace PaintThreads
