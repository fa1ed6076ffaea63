#include "CommandRunner.h"

#include "ProcessRun.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

CommandRunner::~CommandRunner() = default;

QCoro::Task<CommandResult> ProcessCommandRunner::run(QString program, QStringList arguments)
{
    // systemctl waits up to its own D-Bus time-out; a minute bounds anything stuck beyond that.
    const ProcessOutcome outcome = co_await ProcessRun::run(
        program, arguments, {}, std::chrono::minutes(1), /*mergeChannels=*/true);
    if (outcome.startError) {
        co_return CommandResult { -1,
            QStringLiteral("Failed to launch %1: %2").arg(program, *outcome.startError) };
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString output = decoder.decode(outcome.standardOutput);
    if (decoder.hasError())
        output.clear();
    co_return CommandResult { outcome.exitStatus, output };
}

bool ProcessCommandRunner::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool ProcessCommandRunner::isProgramRunning(const QString& program)
{
    // Each process's executable, as the kernel names it; a process that ended (a zombie
    // included) names none.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString executable
            = QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget();
        if (executable == wanted)
            return true;
    }
    return false;
}
