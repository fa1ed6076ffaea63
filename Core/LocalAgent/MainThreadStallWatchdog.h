#pragma once

#include <QString>

#include <memory>
#include <optional>

// Notices when the main thread stops serving its event loop for at least a threshold (a stall)
// and records each stall in the log category "com.vorix.trivane.diag.main-thread-stall" and as
// one line of "main-thread-stalls.log" in the state folder, rotated to ".log.1" at a size limit.
// A pinger thread posts a ping to the main thread and measures, on a monotonic clock, how long
// ago the main thread last ran one; a writer thread does every file operation, so the main
// thread only ever stores two values.
class MainThreadStallWatchdog
{
public:
    // Threshold and rotation size must be above 0, a given ping interval too. Without one the
    // interval is half the threshold, kept within 0.01 s to 0.1 s.
    MainThreadStallWatchdog(double stallThresholdSeconds, std::optional<double> pingIntervalSeconds,
        qint64 logRotationThresholdBytes);
    ~MainThreadStallWatchdog();

    MainThreadStallWatchdog(const MainThreadStallWatchdog&) = delete;
    MainThreadStallWatchdog& operator=(const MainThreadStallWatchdog&) = delete;

    // The process-wide watchdog: 0.5 s threshold, 0.1 s pings, 1 MiB log.
    static MainThreadStallWatchdog& shared();

    // Main thread. Starts watching; does nothing while active. Without a location the log goes
    // to the state folder; a restart keeps the earlier location unless given a new one.
    void start(const std::optional<QString>& logFile = std::nullopt);
    // Any thread. Stops watching and returns once every recorded stall is written.
    void stop();

    bool isActive() const;
    double stallThresholdSeconds() const;
    double pingIntervalSeconds() const;
    qint64 logRotationThresholdBytes() const;
    std::optional<QString> logFileURL() const;

    // "app=<short version>/<build>  bundle=<identifier>", "?" for each missing value.
    static QString buildIdentification();
    // "<UTC time with ms>  duration=<s.3f>s  <build identification>\n".
    static QString logLine(const QString& time, double durationSeconds, const QString& build);
    // The default stall log: "main-thread-stalls.log" in the state folder.
    static QString defaultLogFile();

    // Decides, at each check, whether the current gap is a stall worth recording: a gap of at
    // least the threshold is recorded once per stall, and again every four thresholds while
    // the same stall goes on. Times in seconds on one monotonic clock.
    struct Detector
    {
        double threshold = 0.5;
        std::optional<double> lastLoggedAliveAt;
        std::optional<double> lastLoggedAt;

        // The stall's duration when one is to be recorded now.
        std::optional<double> check(double now, double mainAliveAt);
    };

    // Appends one line, first moving a log of at least `rotationBytes` to "<name>.1" (replacing
    // an earlier copy). A log that cannot be opened is started afresh with the line. Failures
    // cost the line and are not reported.
    static void appendLine(const QString& logFile, const QByteArray& line, qint64 rotationBytes);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
