#include "ProcessRun.h"

#include <QCoroSignal>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// How long a program that was asked to stop may take before it is killed.
constexpr std::chrono::milliseconds terminationGrace { 2000 };

// One program run: started, fed, bounded by the time-out, and reported once as ended.
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    ProcessRunner(const QString& program, const QStringList& arguments,
        std::chrono::milliseconds timeout, bool mergeChannels)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        if (mergeChannels)
            m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(timeout);
        m_grace.setSingleShot(true);
        m_grace.setInterval(terminationGrace);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            if (m_process.state() == QProcess::NotRunning)
                return;
            m_outcome.timedOut = true;
            stop();
        });
        connect(&m_grace, &QTimer::timeout, this, [this] {
            if (m_process.state() != QProcess::NotRunning)
                m_process.kill();
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && !m_ended) {
                m_outcome.startError = m_process.errorString();
                end();
            }
        });
        connect(
            &m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
                drain();
                m_outcome.exitStatus = code;
                m_outcome.endedBySignal = status == QProcess::CrashExit;
                end();
            });
        // Drained while running as well, so a large output never waits on a full pipe.
        connect(&m_process, &QProcess::readyReadStandardOutput, this, &ProcessRunner::drain);
        connect(&m_process, &QProcess::readyReadStandardError, this, &ProcessRunner::drain);
    }

    void start(const QByteArray& input)
    {
        m_process.start(QIODevice::ReadWrite);
        if (m_ended)
            return;
        if (!input.isEmpty())
            m_process.write(input);
        m_process.closeWriteChannel();
        m_timeout.start();
    }

    bool hasEnded() const { return m_ended; }

    // Asks the program to end, killing it after the grace period.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_grace.start();
    }

    // Deletes the runner once its program has ended (at once when it already has).
    void reapLater()
    {
        if (m_process.state() == QProcess::NotRunning) {
            deleteLater();
            return;
        }
        connect(&m_process, &QProcess::finished, this, &QObject::deleteLater);
        m_grace.start();
    }

    // Reports the run as ended now; the program is stopped and reaped in the background.
    void abandon()
    {
        stop();
        m_outcome.endedBySignal = true;
        end();
    }
    ProcessOutcome takeOutcome() { return std::move(m_outcome); }

Q_SIGNALS:
    void ended();

private:
    void drain()
    {
        m_outcome.standardOutput += m_process.readAllStandardOutput();
        m_outcome.standardError += m_process.readAllStandardError();
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_timeout.stop();
        m_grace.stop();
        Q_EMIT ended();
    }

    QProcess m_process;
    QTimer m_timeout;
    QTimer m_grace;
    bool m_ended = false;
    ProcessOutcome m_outcome;
};

} // namespace

namespace ProcessRun {

QCoro::Task<ProcessOutcome> run(QString program, QStringList arguments, QByteArray input,
    std::chrono::milliseconds timeout, bool mergeChannels, Vorix::CancelToken cancel)
{
    auto runner = std::make_unique<ProcessRunner>(program, arguments, timeout, mergeChannels);
    runner->start(input);
    if (!runner->hasEnded())
        cancel.onCancel(runner.get(), [raw = runner.get()] { raw->abandon(); });
    // Nothing runs between start and the wait, so an end that came during start is seen here.
    if (!runner->hasEnded())
        co_await qCoro(runner.get(), &ProcessRunner::ended);
    ProcessOutcome outcome = runner->takeOutcome();
    if (cancel.isCancelled()) {
        // The program may still be ending: the runner stays until its process is gone.
        ProcessRunner* lingering = runner.release();
        lingering->reapLater();
    }
    co_return outcome;
}

} // namespace ProcessRun

#include "ProcessRun.moc"
