#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <optional>

// Runs the writes of the pending-send files off the GUI thread. The writes of one file run one
// after another, never two at once, and only the newest waiting write of a file runs: a record
// changed five times while its file is being written is written once more, in its last state.
// One writer serves the whole process, so two stores on one folder never write a file together.
class PendingRecordWriter
{
public:
    using Write = std::function<void()>;

    static PendingRecordWriter& shared();

    // Queues `write` for the file at `path`, replacing a write of it that has not started.
    void write(const QString& path, Write write);
    // Blocks until no write of the file is waiting or running (before the file is read).
    void waitFor(const QString& path);
    // Blocks until every queued write has run (before a folder is read, when a store goes).
    void waitForAll();
    // Runs on the writer's thread before each write, with the file's path: how a test stands in
    // for a slow or stalled disk. None by default.
    void setBeforeWrite(std::function<void(const QString&)> hook);

    PendingRecordWriter();
    ~PendingRecordWriter();

private:
    void drain(const QString& path);

    QMutex m_mutex;
    QWaitCondition m_finished;
    // The files with a write running; the write waiting behind it, when there is one.
    QHash<QString, std::optional<Write>> m_files;
    std::function<void(const QString&)> m_beforeWrite;
    QThreadPool m_pool;
};
