#include "App/StartupEnd.h"

#include "Core/Auth/AuthController.h"
#include "Core/Platform/ProcessHeap.h"
#include "Shell/ShellHostTasks.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/VorixRootView.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// A window that paints nothing (minimised from the start) still ends its start-up this long after
// the shell's first loads.
constexpr int startupEndWithoutFrameMs = 2000;

} // namespace

StartupEnd::StartupEnd(QWidget* window, VorixRootView* root, AuthController* auth, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_root(root)
    , m_auth(auth)
{
    // The window's every frame begins with an update request.
    if (m_window)
        m_window->installEventFilter(this);
}

void StartupEnd::watchShell(PlaceholderShell* shell)
{
    if (!shell || m_ending)
        return;
    connect(shell->tasks(), &ShellHostTasks::firstLoadsEnded, this, [this] {
        m_shellLoaded = true;
        QTimer::singleShot(startupEndWithoutFrameMs, this, [this] {
            if (!m_ending && showsWhereStartupLed())
                end();
        });
    });
}

bool StartupEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_ending
        && showsWhereStartupLed())
        endAfterThisFrame();
    return false;
}

bool StartupEnd::showsWhereStartupLed() const
{
    if (!m_root || !m_auth)
        return false;
    switch (m_root->branch()) {
    case VorixRootView::Branch::restoring:
        return false;
    case VorixRootView::Branch::login:
        // The login view also stands in, loading, while a slow backend checks a stored session.
        return !m_auth->state().loading;
    case VorixRootView::Branch::shell:
        return m_shellLoaded;
    }
    return false;
}

void StartupEnd::endAfterThisFrame()
{
    m_ending = true;
    QTimer::singleShot(0, this, &StartupEnd::end);
}

void StartupEnd::end()
{
    m_ending = true;
    if (m_over)
        return;
    m_over = true;
    if (m_window)
        m_window->removeEventFilter(this);
    ProcessHeap::keepLargeBlocksMapped();
    ProcessHeap::giveBackFreedMemory();
    Q_EMIT over();
}
