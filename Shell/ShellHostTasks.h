#pragma once

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The application-wide work of a signed-in window, owned by the shell host for as long as the
// shell is on screen: the chat's launch load, a first loud right-panel refresh, the diagnostics
// refresh (once those two first loads have ended), the polling of pending credential requests
// (every 2 s while any chat session streams, every 30 s otherwise) and the loop that loads the user
// preferences and then refreshes the right panel quietly every 20 s; and the reaction to the window
// going to the background or becoming active. Every task is cancelled by stop() (or when the object
// goes), before the controllers it calls are released. GUI thread only.
class ShellHostTasks : public QObject
{
    Q_OBJECT
public:
    enum class ScenePhase { background, inactive, active };

    // What the tasks call; each is optional. The awaited work stops at the next cancellation
    // check once the token is cancelled.
    struct Hooks
    {
        std::function<QCoro::Task<void>()> launchLoad;
        std::function<QCoro::Task<void>(bool silent)> refreshRightPanel;
        std::function<QCoro::Task<void>()> refreshDiagnostics;
        // Runs until the token is cancelled.
        std::function<QCoro::Task<void>(std::chrono::milliseconds interval, Vorix::CancelToken)>
            pollPendingDispenses;
        std::function<QCoro::Task<void>()> refreshPreferences;
        std::function<void()> markBackgrounded;
        std::function<void()> markActive;
    };

    explicit ShellHostTasks(Hooks hooks, QObject* parent = nullptr);
    ~ShellHostTasks() override;

    // The quiet refresh period (20 s; shorter in tests).
    void setRefreshPeriod(std::chrono::milliseconds period) { m_refreshPeriod = period; }

    // Starts the five tasks once; later calls do nothing.
    void start();
    // Cancels every task; nothing is called afterwards.
    void stop();
    bool isRunning() const { return m_running; }

    // Restarts the credential-request polling with the interval for the new flag.
    void setHasActiveStreams(bool streaming);
    // The window's scene phase; the first value only sets the phase. Becoming active refreshes
    // quietly, at most once per refresh period.
    void setScenePhase(ScenePhase phase);
    // Tasks started and not ended yet (the polling not counted).
    qsizetype runningTaskCount() const { return qsizetype(m_tokens.size()); }

    static constexpr std::chrono::milliseconds activePollInterval { 2000 };
    static constexpr std::chrono::milliseconds idlePollInterval { 30000 };

Q_SIGNALS:
    // The chat's and the right panel's first loads have ended, however they ended (when the
    // diagnostics refresh starts). Once, unless the tasks were stopped first.
    void firstLoadsEnded();

private:
    struct FirstLoad;

    void launch(std::function<QCoro::Task<void>(Vorix::CancelToken)> work);
    void firstLoadsHaveEnded();
    void startDiagnostics();
    void startPolling();
    QCoro::Task<void> refreshLoop(Vorix::CancelToken token);

    Hooks m_hooks;
    std::chrono::milliseconds m_refreshPeriod { 20000 };
    bool m_running = false;
    bool m_stopped = false;
    bool m_streaming = false;
    int m_firstLoadsRunning = 0;
    std::optional<ScenePhase> m_phase;
    std::optional<std::chrono::steady_clock::time_point> m_lastActivationRefresh;
    std::vector<Vorix::CancelToken> m_tokens;
    Vorix::CancelToken m_pollToken;
};
