/*
 * Two threads sharing one State turn stalls of the main event loop into log lines. On each tick
 * the pinger hands the current time and the time of the last ping to Detector::check, records the
 * gap if one comes back, and posts a new ping unless one still waits. record() puts a text line
 * into a queue that the writer empties through appendLine, so slow writes do not hold up the
 * measuring. start() seeds the alive time before it launches the threads, and stop() ends the
 * pinger before the writer so that queued lines still get written.
 */
#include "MainThreadStallWatchdog.h"

#include "Support/AtomicFileWriter.h"
#include "Support/BundleInfo.h"
#include "Support/Logging.h"
#include "Support/StateFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString orQuestionMark(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}

} // namespace

struct MainThreadStallWatchdog::State : std::enable_shared_from_this<State>
{
    double threshold = 0.5;
    double interval = 0.1;
    qint64 rotationBytes = 1048576;

    // Shared with the main thread: when it last ran a ping, and whether one is waiting.
    std::atomic<double> lastMainAliveAt { 0 };
    std::atomic<bool> pingInFlight { false };

    // Start and stop, the log location and the prefix.
    mutable std::mutex control;
    bool active = false;
    std::optional<QString> logFile;
    QString prefix;

    std::mutex pingerMutex;
    std::condition_variable pingerWake;
    bool pingerStop = false;
    std::thread pinger;
    Detector detector; // pinger thread only

    std::mutex writerMutex;
    std::condition_variable writerWake;
    std::deque<QByteArray> lines;
    bool writerStop = false;
    std::thread writer;

    // A ping can still sit in the main event queue after the watchdog is gone, so it holds only a
    // weak pointer and then does nothing.
    void postPing()
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        const std::weak_ptr<State> weak = weak_from_this();
        QMetaObject::invokeMethod(
            application,
            [weak] {
                if (const auto state = weak.lock()) {
                    state->lastMainAliveAt.store(monotonicSeconds());
                    state->pingInFlight.store(false);
                }
            },
            Qt::QueuedConnection);
    }

    // The predicate absorbs spurious wake-ups, and a stop ends the wait at once instead of after a
    // full period.
    void runPinger()
    {
        std::unique_lock lock(pingerMutex);
        const auto period = std::chrono::duration<double>(interval);
        while (!pingerStop) {
            pingerWake.wait_for(lock, period, [this] { return pingerStop; });
            if (pingerStop)
                break;
            lock.unlock();
            check();
            lock.lock();
        }
    }

    void check()
    {
        const double now = monotonicSeconds();
        if (const std::optional<double> duration = detector.check(now, lastMainAliveAt.load()))
            record(*duration);
        // At most one of these pings waits at a time. A 10 s stall at 0.1 s ticks would otherwise
        // leave about 100 of them for the main thread to work through.
        if (!pingInFlight.exchange(true))
            postPing();
    }

    // Runs on the pinger thread, possibly while the stall still lasts: the time is that of the
    // check, and the duration is the gap so far.
    void record(double duration)
    {
        const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        qCInfo(lcMainThreadStall, "main thread stall: %.3f s (ended at %s)", duration,
            qUtf8Printable(time));
        QString build;
        {
            // Copied in its own scope, so control is released before writerMutex is taken.
            // runWriter() does not nest the two either, which rules out a deadlock between them.
            std::lock_guard lock(control);
            build = prefix;
        }
        std::lock_guard lock(writerMutex);
        lines.push_back(logLine(time, duration, build).toUtf8());
        writerWake.notify_one();
    }

    void runWriter()
    {
        std::unique_lock lock(writerMutex);
        for (;;) {
            writerWake.wait(lock, [this] { return writerStop || !lines.empty(); });
            if (lines.empty())
                return; // stopping, and everything is written
            const QByteArray line = std::move(lines.front());
            lines.pop_front();
            lock.unlock();
            std::optional<QString> file;
            {
                std::lock_guard controlLock(control);
                file = logFile;
            }
            if (file)
                appendLine(*file, line, rotationBytes);
            lock.lock();
        }
    }
};

// With a 0.5 s threshold and the main thread last alive at 10.0, the check at 10.5 returns 0.5.
// The next ones return nothing until 12.5, four thresholds later, when the same stall is returned
// as 2.5. A changed alive time means a ping ran in between, so the next long gap is returned
// without that wait.
std::optional<double> MainThreadStallWatchdog::Detector::check(double now, double mainAliveAt)
{
    const double gap = now - mainAliveAt;
    if (gap < threshold)
        return std::nullopt;
    // Exact comparison works because the alive time is the stored value itself. Before the first
    // record the optional is empty, which also counts as new.
    const bool newStall = lastLoggedAliveAt != mainAliveAt;
    const bool dueAgain = !lastLoggedAt || now - *lastLoggedAt >= 4 * threshold;
    if (!newStall && !dueAgain)
        return std::nullopt;
    lastLoggedAliveAt = mainAliveAt;
    lastLoggedAt = now;
    return gap;
}

MainThreadStallWatchdog::MainThreadStallWatchdog(double stallThresholdSeconds,
    std::optional<double> pingIntervalSeconds, qint64 logRotationThresholdBytes)
    : m_state(std::make_shared<State>())
{
    m_state->threshold = stallThresholdSeconds;
    // A threshold of 0.5 gives min(0.1, 0.25) = 0.1 s, 0.1 gives 0.05 s, and 0.01 is raised from
    // 0.005 to 0.01 s.
    m_state->interval
        = pingIntervalSeconds.value_or(std::max(0.01, std::min(0.1, stallThresholdSeconds / 2)));
    m_state->rotationBytes = logRotationThresholdBytes;
    m_state->detector.threshold = stallThresholdSeconds;
}

MainThreadStallWatchdog::~MainThreadStallWatchdog() { stop(); }

MainThreadStallWatchdog& MainThreadStallWatchdog::shared()
{
    // Never released: the process may record stalls until its very end.
    static auto* instance = new MainThreadStallWatchdog(0.5, std::nullopt, 1048576);
    return *instance;
}

void MainThreadStallWatchdog::start(const std::optional<QString>& logFile)
{
    State& state = *m_state;
    {
        std::lock_guard lock(state.control);
        if (state.active)
            return;
        if (logFile)
            state.logFile = logFile;
        else if (!state.logFile)
            state.logFile = defaultLogFile();
        state.prefix = buildIdentification();
        state.active = true;
        // The log usually lives in the state folder, which holds the access token too: it is
        // made private here when this is the first to create it.
        try {
            Vorix::StateFolder::ensureFolder(QFileInfo(*state.logFile).path());
        } catch (const std::exception&) {
            // Without its folder the writer logs nothing; the watchdog still runs.
        }
    }
    // Without this the first check would measure from 0, or from before the last stop, and report
    // a stall that never happened.
    state.lastMainAliveAt.store(monotonicSeconds());
    state.pingerStop = false;
    state.writerStop = false;
    // The threads may use a plain reference: the destructor calls stop(), which joins both before
    // the State can go.
    state.writer = std::thread([&state] { state.runWriter(); });
    state.pinger = std::thread([&state] { state.runPinger(); });
    // The first ping does not count as in flight, like every ping the pinger posts later.
    state.postPing();
}

void MainThreadStallWatchdog::stop()
{
    State& state = *m_state;
    {
        std::lock_guard lock(state.control);
        if (!state.active)
            return;
        state.active = false;
    }
    {
        std::lock_guard lock(state.pingerMutex);
        state.pingerStop = true;
    }
    state.pingerWake.notify_all();
    if (state.pinger.joinable())
        state.pinger.join();
    {
        // With the pinger joined, no further line can arrive, so the writer may end once the queue
        // is empty. Setting the flag under the mutex keeps the wake-up from falling between the
        // writer's test and its wait.
        std::lock_guard lock(state.writerMutex);
        state.writerStop = true;
    }
    state.writerWake.notify_all();
    if (state.writer.joinable())
        state.writer.join();
}

bool MainThreadStallWatchdog::isActive() const
{
    std::lock_guard lock(m_state->control);
    return m_state->active;
}

// These three values are read without a lock because only the constructor sets them.
double MainThreadStallWatchdog::stallThresholdSeconds() const { return m_state->threshold; }
double MainThreadStallWatchdog::pingIntervalSeconds() const { return m_state->interval; }
qint64 MainThreadStallWatchdog::logRotationThresholdBytes() const { return m_state->rotationBytes; }

std::optional<QString> MainThreadStallWatchdog::logFileURL() const
{
    std::lock_guard lock(m_state->control);
    return m_state->logFile;
}

QString MainThreadStallWatchdog::buildIdentification()
{
    const Vorix::BundleInfo& bundle = Vorix::BundleInfo::main();
    return QStringLiteral("app=") + orQuestionMark(bundle.shortVersionString) + u'/'
        + orQuestionMark(bundle.bundleVersion) + QStringLiteral("  bundle=")
        + orQuestionMark(bundle.bundleIdentifier);
}

QString MainThreadStallWatchdog::logLine(
    const QString& time, double durationSeconds, const QString& build)
{
    return time + QStringLiteral("  duration=") + QString::number(durationSeconds, 'f', 3)
        + QStringLiteral("s  ") + build + u'\n';
}

QString MainThreadStallWatchdog::defaultLogFile()
{
    return Vorix::StateFolder::path() + QStringLiteral("/main-thread-stalls.log");
}

void MainThreadStallWatchdog::appendLine(
    const QString& logFile, const QByteArray& line, qint64 rotationBytes)
{
    const QFileInfo info(logFile);
    if (info.exists() && info.size() >= rotationBytes) {
        // The extension becomes "log.1": "main-thread-stalls.log.1".
        const QString rotated
            = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".log.1");
        // QFile::rename() does not replace an existing file, so the earlier copy has to go first.
        QFile::remove(rotated);
        QFile::rename(logFile, rotated);
    }
    QFile file(logFile);
    // Append mode would create a missing file; the test for existence leaves that, also right
    // after a rotation, to AtomicFileWriter.
    if (file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line);
        return;
    }
    try {
        Vorix::AtomicFileWriter::write(logFile, line);
    } catch (const std::exception&) {
        // The stall is still in the log category; only its file line is lost.
    }
}
