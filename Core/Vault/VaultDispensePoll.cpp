/*
 * Hands the controller's poll loop to a detached task and steers it through a cancel token: the
 * destructor and every restart cancel the token the current task holds. setStreaming leads to
 * restart unless a poll already runs with that flag.
 */
#include "VaultDispensePoll.h"

#include "Core/Vault/VaultManagementController.h"

#include "Support/AsyncKit.h"

VaultDispensePoll::VaultDispensePoll(VaultManagementController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
}

VaultDispensePoll::~VaultDispensePoll() { m_cancel.cancel(); }

void VaultDispensePoll::setStreaming(bool streaming)
{
    if (m_running && streaming == m_streaming)
        return;
    m_streaming = streaming;
    restart();
}

void VaultDispensePoll::restart()
{
    m_cancel.cancel();
    // A cancelled token stays cancelled for the task that copied it, so the next task needs one of
    // its own.
    m_cancel = Vorix::CancelToken();
    m_running = true;
    if (!m_controller)
        return;
    const auto interval = m_streaming ? VaultManagementController::streamingPollInterval
                                      : VaultManagementController::idlePollInterval;
    QPointer<VaultManagementController> controller = m_controller;
    const Vorix::CancelToken cancel = m_cancel;
    Vorix::startDetached(
        controller,
        [controller, interval, cancel]() -> QCoro::Task<void> {
            // The controller may be destroyed before the task gets here.
            if (controller)
                co_await controller->runPendingDispensePoller(interval, cancel);
        },
        QStringLiteral("vault poll"));
}
