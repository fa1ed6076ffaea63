#pragma once

#include "Support/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// How a program run ended.
struct ProcessOutcome
{
    // Set when the program could not be started; nothing else is then meaningful.
    std::optional<QString> startError;
    // The exit code, or the signal number for a program ended by a signal.
    int exitStatus = 0;
    bool endedBySignal = false;
    // The time-out passed while the program ran, and it was asked to stop (or killed).
    bool timedOut = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

namespace ProcessRun {

// Runs a program to its end on the calling thread's event loop, without blocking it: writes
// `input` to its standard input and closes it, drains both outputs while it runs, and once
// `timeout` has passed asks it to terminate, killing it if it has not ended two seconds later.
// With `mergeChannels` standard error goes into standard output. The environment is the
// application's own. Resumes exactly once, also when the program cannot be started. Cancelling
// `cancel` stops the program as the time-out does, and the outcome comes back at once.
QCoro::Task<ProcessOutcome> run(QString program, QStringList arguments, QByteArray input,
    std::chrono::milliseconds timeout, bool mergeChannels = false, Vorix::CancelToken cancel = {});

} // namespace ProcessRun
