#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// What a finished command gave: its exit status (-1 when it could not be started) and what it
// wrote to standard output and standard error, together, as text.
struct CommandResult
{
    int status = -1;
    QString output;

    bool operator==(const CommandResult&) const = default;
};

// Runs the system tools the desktop services use (systemctl, the agent daemon). One interface so
// tests can answer from a table instead of a running service manager.
class CommandRunner
{
public:
    virtual ~CommandRunner();

    // Runs the program to its end without blocking the event loop. A program that cannot be
    // started gives status -1 and "Failed to launch <program>: <reason>".
    virtual QCoro::Task<CommandResult> run(QString program, QStringList arguments) = 0;
    // Starts a program that outlives this process; false when it cannot be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Whether a process of the user runs that program (the file itself, links followed).
    virtual bool isProgramRunning(const QString& program) = 0;
};

// The real runner: a process per command, bounded by a time-out of a minute.
class ProcessCommandRunner final : public CommandRunner
{
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    bool isProgramRunning(const QString& program) override;
};
