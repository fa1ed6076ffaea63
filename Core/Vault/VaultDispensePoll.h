#pragma once

#include "Support/CancelToken.h"

#include <QObject>
#include <QPointer>

class VaultManagementController;

// Keeps one pending-request poll of a vault controller running for as long as it lives: every
// 2 s while a chat reply streams, every 30 s otherwise. A change of the streaming flag cancels
// the running poll and starts one with the other interval, which fetches at once. Main thread.
class VaultDispensePoll : public QObject
{
    Q_OBJECT
public:
    explicit VaultDispensePoll(VaultManagementController* controller, QObject* parent = nullptr);
    ~VaultDispensePoll() override;

    // Starts the poll (at once on the first call) and restarts it when the flag changes.
    void setStreaming(bool streaming);
    bool isStreaming() const { return m_streaming; }
    bool isRunning() const { return m_running; }

private:
    void restart();

    QPointer<VaultManagementController> m_controller;
    Vorix::CancelToken m_cancel;
    bool m_streaming = false;
    bool m_running = false;
};
