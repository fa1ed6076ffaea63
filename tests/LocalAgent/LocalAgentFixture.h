/*
 * Sets up a local agent controller in a temporary folder with its surroundings under the test's
 * control: commands are answered from a table, detached starts are just logged, and the unit and
 * daemon are small dummy files. A test fills in answers or defaults, passes a controller operation
 * to run(), and reads the returned state, the runner's logs and the files. The controller is given
 * pointers to the runner and the defaults, so both can be changed between operations.
 */
#pragma once

#include "Core/LocalAgent/LocalAgentController.h"
#include "Core/Platform/CommandRunner.h"

#include "Support/UserDefaults.h"
#include "support/AwaitResult.h"
#include "support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace VorixTest {

// Answers systemctl from a table; anything not in it fails as with no user manager running.
class TableRunner final : public CommandRunner
{
public:
    QMap<QString, CommandResult> answers;
    QStringList calls;
    QStringList detached;

    QCoro::Task<CommandResult> run(QString program, QStringList arguments) override
    {
        // Program and arguments are joined with single spaces, giving a key such as "systemctl
        // --user daemon-reload".
        const QString line = (QStringList { program } + arguments).join(u' ');
        // Logged before the answer is looked up, so failing commands appear too.
        calls << line;
        co_return answers.value(
            line, CommandResult { 1, QStringLiteral("Failed to connect to bus: No medium found") });
    }
    bool startDetached(const QString& program, const QStringList&) override
    {
        detached << program;
        if (!startedProgramsStop)
            running.insert(program);
        // True even when the program stops at once: the result says that it began, not that it
        // lasts.
        return true;
    }
    bool isProgramRunning(const QString& program) override { return running.contains(program); }

    // Programs running now; a started one joins unless started programs stop at once.
    QSet<QString> running;
    bool startedProgramsStop = false;
};

struct LocalAgentFixture
{
    // The order of members matters. The defaults path is built from root, and the controller,
    // declared last, is destroyed before the runner and defaults it points to.
    QString root = VorixTest::temporaryFolder();
    Vorix::UserDefaults defaults { root + QStringLiteral("/defaults.ini") };
    TableRunner runner;
    LocalAgentController::Locations locations;
    std::unique_ptr<LocalAgentController> controller;

    explicit LocalAgentFixture(bool shipUnit = true, const QString& runningFrom = {})
    {
        locations.unitName = QStringLiteral("vorix-agent.service");
        locations.packagedUnit = root + QStringLiteral("/lib/systemd/user/vorix-agent.service");
        locations.userUnitFolder = root + QStringLiteral("/config/systemd/user");
        locations.daemonProgram = root + QStringLiteral("/libexec/vorix/vorix-agent");
        locations.expectedInstallPath = root + QStringLiteral("/bin");
        locations.applicationPath
            = runningFrom.isEmpty() ? locations.expectedInstallPath : runningFrom;
        locations.autostartFolder = root + QStringLiteral("/config/autostart");
        if (shipUnit) {
            QDir().mkpath(QFileInfo(locations.packagedUnit).path());
            // Leaving this block closes the file, so its text is on disk before the controller is
            // made.
            QFile unit(locations.packagedUnit);
            unit.open(QIODevice::WriteOnly);
            unit.write("[Service]\nExecStart=/opt/vorix/libexec/vorix/vorix-agent\n");
        }
        // The daemon program is installed (a test may remove it).
        QDir().mkpath(QFileInfo(locations.daemonProgram).path());
        QFile daemon(locations.daemonProgram);
        daemon.open(QIODevice::WriteOnly);
        daemon.write("#!/bin/sh\n");
        daemon.setPermissions(daemon.permissions() | QFileDevice::ExeOwner);
        daemon.close();
        controller = std::make_unique<LocalAgentController>(locations, &runner, &defaults);
    }

    QString autostartEntry() const { return *locations.autostartFolder + "/vorix-agent.desktop"; }

    // Runs one operation; it must set the state exactly once.
    LocalAgentController::State run(QCoro::Task<void> (LocalAgentController::*operation)())
    {
        // Made anew for each run, so the count covers this operation alone.
        QSignalSpy changes(controller.get(), &LocalAgentController::stateChanged);
        // Wraps the void operation in a task with a value. Controller and operation are
        // parameters, not captures, because a coroutine keeps its parameters in its frame but not
        // the lambda's captures.
        const auto outcome
            = VorixTest::awaitResult([](LocalAgentController* c, auto op) -> QCoro::Task<bool> {
                  co_await (c->*op)();
                  co_return true;
              }(controller.get(), operation));
        EXPECT_FALSE(outcome.failed()) << VorixTest::describe(outcome.error).toStdString();
        EXPECT_EQ(changes.count(), 1);
        return controller->state();
    }
};

} // namespace VorixTest
