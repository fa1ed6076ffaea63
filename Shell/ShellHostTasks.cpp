#include "ShellHostTasks.h"

#include "Support/AsyncKit.h"
#include "Support/VorixError.h"

#include <QPointer>

#include <algorithm>

// Counts a first load (the chat's or the right panel's) as ended when it goes.
struct ShellHostTasks::FirstLoad
{
    QPointer<ShellHostTasks> tasks;
    ~FirstLoad();
};

ShellHostTasks::FirstLoad::~FirstLoad()
{
    // However the load ended; nothing more starts once the tasks are stopped or gone.
    if (tasks && --tasks->m_firstLoadsRunning == 0 && tasks->m_running)
        tasks->firstLoadsHaveEnded();
}

ShellHostTasks::ShellHostTasks(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

ShellHostTasks::~ShellHostTasks() { stop(); }

void ShellHostTasks::launch(std::function<QCoro::Task<void>(Vorix::CancelToken)> work)
{
    Vorix::CancelToken token;
    m_tokens.push_back(token);
    QPointer<ShellHostTasks> self(this);
    Vorix::startDetached(
        this,
        [self, work = std::move(work), token]() -> QCoro::Task<void> {
            // A task that ended lets go of its token, however it ended: a window activated
            // again and again must not pile them up.
            struct Forget
            {
                QPointer<ShellHostTasks> tasks;
                Vorix::CancelToken token;
                ~Forget()
                {
                    if (tasks)
                        std::erase(tasks->m_tokens, token);
                }
            } forget { self, token };
            co_await work(token);
        },
        QStringLiteral("shell host"));
}

void ShellHostTasks::start()
{
    if (m_running || m_stopped)
        return;
    m_running = true;
    // The diagnostics (only the settings page shows them) walk folders and ask the backend: they
    // start once the chat's and the right panel's first loads have ended, instead of competing
    // with them for the window's first data.
    m_firstLoadsRunning = (m_hooks.launchLoad ? 1 : 0) + (m_hooks.refreshRightPanel ? 1 : 0);
    if (m_firstLoadsRunning == 0)
        firstLoadsHaveEnded();
    if (m_hooks.launchLoad) {
        launch([this](Vorix::CancelToken) -> QCoro::Task<void> {
            FirstLoad ending { this };
            co_await m_hooks.launchLoad();
        });
    }
    if (m_hooks.refreshRightPanel) {
        launch([this](Vorix::CancelToken) -> QCoro::Task<void> {
            FirstLoad ending { this };
            co_await m_hooks.refreshRightPanel(false);
        });
    }
    startPolling();
    launch([this](Vorix::CancelToken token) { return refreshLoop(token); });
}

void ShellHostTasks::firstLoadsHaveEnded()
{
    startDiagnostics();
    Q_EMIT firstLoadsEnded();
}

void ShellHostTasks::startDiagnostics()
{
    if (!m_hooks.refreshDiagnostics)
        return;
    launch(
        [this](Vorix::CancelToken) -> QCoro::Task<void> { co_await m_hooks.refreshDiagnostics(); });
}

QCoro::Task<void> ShellHostTasks::refreshLoop(Vorix::CancelToken token)
{
    QPointer<ShellHostTasks> self(this);
    if (m_hooks.refreshPreferences)
        co_await m_hooks.refreshPreferences();
    while (self && !token.isCancelled()) {
        // A cancelled sleep throws, which ends the loop quietly.
        co_await Vorix::sleepFor(m_refreshPeriod, token);
        if (!self || token.isCancelled())
            co_return;
        if (m_hooks.refreshRightPanel) {
            // A failed refresh does not end the loop.
            try {
                co_await m_hooks.refreshRightPanel(true);
            } catch (const Vorix::CancelledError&) {
                throw;
            } catch (const std::exception&) {
            }
        }
    }
}

void ShellHostTasks::startPolling()
{
    m_pollToken.cancel();
    if (!m_running || !m_hooks.pollPendingDispenses)
        return;
    Vorix::CancelToken token;
    m_pollToken = token;
    const auto interval = m_streaming ? activePollInterval : idlePollInterval;
    Vorix::startDetached(
        this,
        [this, interval, token]() -> QCoro::Task<void> {
            co_await m_hooks.pollPendingDispenses(interval, token);
        },
        QStringLiteral("credential request polling"));
}

void ShellHostTasks::stop()
{
    m_stopped = true;
    m_running = false;
    // Swap the tokens out first: a cancelled task may end synchronously and touch the list.
    const std::vector<Vorix::CancelToken> tokens = std::exchange(m_tokens, {});
    for (const Vorix::CancelToken& token : tokens)
        token.cancel();
    m_pollToken.cancel();
}

void ShellHostTasks::setHasActiveStreams(bool streaming)
{
    if (streaming == m_streaming)
        return;
    m_streaming = streaming;
    startPolling();
}

void ShellHostTasks::setScenePhase(ScenePhase phase)
{
    const bool first = !m_phase.has_value();
    const bool changed = m_phase != phase;
    m_phase = phase;
    if (first || !changed || m_stopped)
        return;
    if (phase == ScenePhase::background) {
        if (m_hooks.markBackgrounded)
            m_hooks.markBackgrounded();
    } else if (phase == ScenePhase::active) {
        // Focus comes back often (every dialog, every switch of windows): at most one quiet
        // refresh per refresh period follows, like the quiet refresh loop's own pace.
        const auto now = std::chrono::steady_clock::now();
        if (m_lastActivationRefresh && now - *m_lastActivationRefresh < m_refreshPeriod)
            return;
        m_lastActivationRefresh = now;
        if (m_hooks.refreshRightPanel) {
            launch([this](Vorix::CancelToken) -> QCoro::Task<void> {
                co_await m_hooks.refreshRightPanel(true);
            });
        }
        if (m_hooks.markActive)
            m_hooks.markActive();
    }
}
