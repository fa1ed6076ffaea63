/*
 * Keeps one map entry per busy file: `write` adds it and starts a `drain` on the pool, later calls
 * only replace the function waiting in it, and `drain` removes it once nothing waits. One mutex
 * guards map and hook.
 */
#include "PendingRecordWriter.h"

#include <cstdlib>

PendingRecordWriter& PendingRecordWriter::shared()
{
    static PendingRecordWriter writer;
    // A process that ends without its usual teardown (ProcessEnd::leave) still writes every
    // record queued, the quit-time ones included.
    static const bool drainsAtQuickExit = std::at_quick_exit([] { shared().waitForAll(); }) == 0;
    Q_UNUSED(drainsAtQuickExit);
    return writer;
}

PendingRecordWriter::PendingRecordWriter()
{
    m_pool.setMaxThreadCount(2);
    m_pool.setExpiryTimeout(5000);
}

PendingRecordWriter::~PendingRecordWriter()
{
    waitForAll();
    // The map empties while the last `drain` still holds the mutex, so its thread must end before
    // the members go.
    m_pool.waitForDone();
}

void PendingRecordWriter::write(const QString& path, Write write)
{
    QMutexLocker lock(&m_mutex);
    const auto running = m_files.find(path);
    if (running != m_files.end()) {
        // The running write picks it up when it ends; an older waiting one is dropped.
        *running = std::move(write);
        return;
    }
    m_files.insert(path, std::move(write));
    m_pool.start([this, path] { drain(path); });
}

void PendingRecordWriter::drain(const QString& path)
{
    for (;;) {
        Write next;
        std::function<void(const QString&)> before;
        {
            QMutexLocker lock(&m_mutex);
            std::optional<Write>& waiting = m_files[path];
            if (!waiting) {
                // Checked and removed under one lock: a `write` arriving next finds no entry and
                // starts a new `drain`, so none is stranded.
                m_files.remove(path);
                m_finished.wakeAll();
                return;
            }
            next = std::move(*waiting);
            waiting.reset();
            before = m_beforeWrite;
        }
        if (before)
            before(path);
        // Runs unlocked so callers can queue meanwhile; a write that called `waitFor` on its own
        // path would block forever, its entry being still present.
        next();
    }
}

void PendingRecordWriter::setBeforeWrite(std::function<void(const QString&)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_beforeWrite = std::move(hook);
}

void PendingRecordWriter::waitFor(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    // Any file's end wakes every waiter, hence the recheck.
    while (m_files.contains(path))
        m_finished.wait(&m_mutex);
}

void PendingRecordWriter::waitForAll()
{
    QMutexLocker lock(&m_mutex);
    while (!m_files.isEmpty())
        m_finished.wait(&m_mutex);
}
