#pragma once

#include "Core/Vault/UserPresenceVerifier.h"

#include <chrono>

// The presence check through polkit: `pkcheck` asks the desktop's authentication agent, a separate
// process, for the user's password (or fingerprint where PAM offers one) before our own action
// "com.vorix.client.vault-release" is allowed. Another program on this machine can press our own
// buttons, but cannot answer that agent. Exit 0 confirms; 1 (not authorised) and 3 (dismissed)
// refuse, as does a run stopped by a signal or by `timeout`; 2 (no agent), 126/127 and a program
// that cannot start mean polkit is unusable here.
class PolkitPresenceVerifier : public UserPresenceVerifier
{
public:
    static constexpr char actionID[] = "com.vorix.client.vault-release";
    static constexpr std::chrono::milliseconds defaultTimeout { 300000 };

    explicit PolkitPresenceVerifier(QString program = QStringLiteral("pkcheck"),
        std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<PresenceOutcome> confirm(QString reason, Vorix::CancelToken cancel) override;

    // "<pid>,<start time>,<uid>" of this process: the start time keeps a recycled pid from
    // passing as us. Without /proc the bare pid is used.
    static QString processSubject();
    // The outcome of one finished pkcheck run.
    static PresenceOutcome outcomeFor(bool started, bool endedBySignal, int exitStatus);

private:
    QString m_program;
    std::chrono::milliseconds m_timeout;
};
