#include "PolkitPresenceVerifier.h"

#include "Core/Platform/ProcessRun.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

PolkitPresenceVerifier::PolkitPresenceVerifier(QString program, std::chrono::milliseconds timeout)
    : m_program(std::move(program))
    , m_timeout(timeout)
{
}

QString PolkitPresenceVerifier::processSubject()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString uid = QString::number(::getuid());
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return pid;
    const QByteArray line = stat.readAll();
    // The command name (field 2) may hold blanks and parentheses: count fields after its end.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return pid;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 3 (state) is the first after the name; the start time is field 22.
    constexpr qsizetype startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex)
        return pid;
    return pid + u',' + QString::fromLatin1(fields.at(startTimeIndex)) + u',' + uid;
}

PresenceOutcome PolkitPresenceVerifier::outcomeFor(bool started, bool endedBySignal, int exitStatus)
{
    if (!started)
        return PresenceOutcome::unavailable;
    // Stopped by our time-out while the agent waited for an answer, or killed: no approval.
    if (endedBySignal)
        return PresenceOutcome::refused;
    switch (exitStatus) {
    case 0:
        return PresenceOutcome::confirmed;
    case 1:
    case 3:
        return PresenceOutcome::refused;
    default:
        return PresenceOutcome::unavailable;
    }
}

QCoro::Task<PresenceOutcome> PolkitPresenceVerifier::confirm(
    QString reason, Vorix::CancelToken cancel)
{
    // The agent shows the action's own message from the policy file; `reason` is ours to show.
    Q_UNUSED(reason);
    if (cancel.isCancelled())
        co_return PresenceOutcome::refused;
    const QStringList arguments { QStringLiteral("--action-id"), QString::fromLatin1(actionID),
        QStringLiteral("--process"), processSubject(), QStringLiteral("--allow-user-interaction") };
    const ProcessOutcome run
        = co_await ProcessRun::run(m_program, arguments, {}, m_timeout, false, cancel);
    if (cancel.isCancelled())
        co_return PresenceOutcome::refused;
    co_return outcomeFor(!run.startError.has_value(), run.endedBySignal, run.exitStatus);
}
