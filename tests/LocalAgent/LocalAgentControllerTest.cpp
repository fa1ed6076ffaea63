/*
 * Drives the local agent's registration against a table of systemctl answers, then checks the
 * process probe with a real program and the login item with real files. The controller tests run
 * one operation at a time and look at the returned state, the commands and programs the runner
 * logged, and the files left on disk. The fixture lives on between operations, so answers,
 * approval and files from one step shape the next, and the order inside a test matters. The last
 * two tests use no fixture.
 */
#include "LocalAgentFixture.h"

#include "Core/LocalAgent/LoginItemController.h"

#include "support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

using Kind = LocalAgentController::State::Kind;
using VorixTest::LocalAgentFixture;
using Fixture = LocalAgentFixture;

TEST(LocalAgentController, RefusesToRegisterFromElsewhere)
{
    // The second argument becomes the application path. It differs from the expected install path
    // under the fixture's root, and that alone must stop both operations.
    Fixture moved(true, QStringLiteral("/home/me/build/bin"));
    for (auto operation :
        { &LocalAgentController::refreshStatus, &LocalAgentController::registerAgent }) {
        const auto state = moved.run(operation);
        EXPECT_EQ(state.kind, Kind::notInstalled);
        EXPECT_EQ(state.text,
            "Move Vorix to " + moved.locations.expectedInstallPath
                + " before enabling the local agent. Currently running from /home/me/build/bin.");
    }
    // An empty call list shows that the location is checked before any systemctl command, for the
    // refresh as well as the registration.
    EXPECT_TRUE(moved.runner.calls.isEmpty());

    // Here the application path is the expected one and just the packaged unit file is absent, so
    // the message names that file.
    Fixture stripped(false);
    const auto state = stripped.run(&LocalAgentController::registerAgent);
    EXPECT_EQ(state.kind, Kind::notInstalled);
    EXPECT_TRUE(
        state.text.startsWith("Bundled agent unit missing at " + stripped.locations.packagedUnit));
    EXPECT_TRUE(stripped.runner.calls.isEmpty());
}

TEST(LocalAgentController, WaitsForTheUsersApproval)
{
    // Fresh defaults hold no approval, which is what keeps both operations at awaitingConsent.
    Fixture fixture;
    EXPECT_EQ(fixture.run(&LocalAgentController::refreshStatus).kind, Kind::awaitingConsent);
    EXPECT_EQ(fixture.run(&LocalAgentController::registerAgent).kind, Kind::awaitingConsent);
    // Nothing was registered: no unit enabled, no autostart entry, no daemon started.
    EXPECT_FALSE(fixture.runner.calls.join(',').contains("enable"));
    EXPECT_FALSE(QFileInfo::exists(fixture.autostartEntry()));
    EXPECT_TRUE(fixture.runner.detached.isEmpty());

    // The keys must match the joined command line exactly, or the runner gives its failure answer.
    // The newline after "enabled" is part of the output and must not keep the state from being
    // running.
    fixture.runner.answers["systemctl --user daemon-reload"] = { 0, {} };
    fixture.runner.answers["systemctl --user enable --now vorix-agent.service"] = { 0, {} };
    fixture.runner.answers["systemctl --user is-enabled vorix-agent.service"] = { 0, "enabled\n" };
    EXPECT_EQ(fixture.run(&LocalAgentController::approveAgent).kind, Kind::running);
    EXPECT_TRUE(fixture.controller->isApproved());
    // Registering through the service puts a unit file in the user's own folder and must leave the
    // autostart entry absent, so the agent is not set up to start in two ways.
    EXPECT_TRUE(QFileInfo::exists(fixture.locations.userUnitFolder + "/vorix-agent.service"));
    EXPECT_FALSE(QFileInfo::exists(fixture.autostartEntry()));
}

TEST(LocalAgentController, ServiceStatesAndFallbacks)
{
    const CommandResult ok { 0, {} };
    // One answers table serves both operations of a row: refreshed is the state before
    // registering, registered the one after. The printed word decides, not the exit code: "masked"
    // and "disabled" both come with 1, yet a refresh gives error for the first and notRegistered
    // for the second. An active unit counts as running even though is-enabled says disabled.
    const struct
    {
        const char* name;
        QMap<QString, CommandResult> answers;
        bool blockAutostart;
        Kind refreshed;
        Kind registered;
        // Null where the row does not check the text.
        const char* errorStart;
    } rows[] = {
        { "no user manager: the autostart entry", {}, false, Kind::notRegistered, Kind::running,
            nullptr },
        { "active unit counts as running",
            { { "systemctl --user is-active --quiet vorix-agent.service", ok },
                { "systemctl --user is-enabled vorix-agent.service", { 1, "disabled\n" } } },
            false, Kind::running, Kind::running, nullptr },
        { "masked unit",
            { { "systemctl --user is-enabled vorix-agent.service", { 1, "masked\n" } } }, true,
            Kind::error, Kind::error, "Couldn't register the local agent" },
        { "accepted but not enabled, fallback fails: the status read again",
            { { "systemctl --user daemon-reload", ok },
                { "systemctl --user enable --now vorix-agent.service", ok },
                { "systemctl --user is-enabled vorix-agent.service", { 1, "disabled\n" } } },
            true, Kind::notRegistered, Kind::notRegistered, nullptr },
        { "both fail", {}, true, Kind::notRegistered, Kind::error,
            "Couldn't register the local agent (the service manager failed and the autostart "
            "fallback also failed)." },
    };
    for (const auto& row : rows) {
        Fixture fixture;
        // Approval is preset so that registration gets past the consent check and reaches the
        // service manager.
        fixture.defaults.setValue(LocalAgentController::approvalKey(), true);
        fixture.runner.answers = row.answers;
        if (row.blockAutostart) {
            // A file where the autostart folder should be.
            QDir().mkpath(QFileInfo(*fixture.locations.autostartFolder).path());
            // Just the parent folder was made. Opening the blocker creates a plain file at the
            // folder's own path, so the fallback has nowhere to write its entry.
            QFile blocker(*fixture.locations.autostartFolder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(fixture.run(&LocalAgentController::refreshStatus).kind, row.refreshed)
            << row.name;
        const auto registered = fixture.run(&LocalAgentController::registerAgent);
        EXPECT_EQ(registered.kind, row.registered) << row.name;
        if (row.errorStart) {
            EXPECT_TRUE(registered.text.startsWith(QLatin1String(row.errorStart)))
                << row.name << ": " << registered.text.toStdString();
        }
    }
    // A status word without a mapping of its own is passed on in the text, so the user can see
    // what systemctl said.
    EXPECT_EQ(LocalAgentController::mapServiceStatus(
                  { LocalAgentController::ServiceStatus::other, "masked" })
                  .text,
        QStringLiteral("Unknown agent service status: masked"));
}

TEST(LocalAgentController, FallbackStartsAndStopsTheDaemon)
{
    // No answers are set, so the systemctl calls fail and registration has to use the autostart
    // entry.
    Fixture fixture;
    fixture.defaults.setValue(LocalAgentController::approvalKey(), true);
    EXPECT_EQ(fixture.run(&LocalAgentController::registerAgent).kind, Kind::running);
    // An autostart entry takes effect at the next login, so the fallback also starts the daemon
    // itself, once.
    EXPECT_EQ(fixture.runner.detached, QStringList { fixture.locations.daemonProgram });
    QFile entry(fixture.autostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        entry.readAll().contains("Exec=\"" + fixture.locations.daemonProgram.toUtf8() + "\""));
    entry.close();
    EXPECT_EQ(fixture.run(&LocalAgentController::refreshStatus).kind, Kind::running);

    // The systemctl calls still fail at this point; the state must be disabled all the same, with
    // the entry gone.
    EXPECT_EQ(fixture.run(&LocalAgentController::unregisterAgent).kind, Kind::disabled);
    EXPECT_FALSE(QFileInfo::exists(fixture.autostartEntry()));
    // Never registered at all: still disabled, as nothing is left running.
    EXPECT_EQ(fixture.run(&LocalAgentController::unregisterAgent).kind, Kind::disabled);
}

TEST(LocalAgentController, TheFallbackChecksThatTheDaemonRuns)
{
    // The program is missing: said plainly, nothing started, no entry left claiming it runs.
    {
        Fixture fixture;
        fixture.defaults.setValue(LocalAgentController::approvalKey(), true);
        // The fixture installs the program, so it is removed after construction and before
        // registering.
        ASSERT_TRUE(QFile::remove(fixture.locations.daemonProgram));
        const auto state = fixture.run(&LocalAgentController::registerAgent);
        EXPECT_EQ(state.kind, Kind::error);
        EXPECT_EQ(
            state.text, "The local agent program is missing: " + fixture.locations.daemonProgram);
        EXPECT_TRUE(fixture.runner.detached.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(fixture.autostartEntry()));
    }
    // It starts but stops at once: not running, now or at the next status check.
    {
        Fixture fixture;
        fixture.defaults.setValue(LocalAgentController::approvalKey(), true);
        // startDetached still returns true and logs the start, but the program never joins the
        // running set. A check made after the start is what tells the two apart.
        fixture.runner.startedProgramsStop = true;
        const auto state = fixture.run(&LocalAgentController::registerAgent);
        EXPECT_EQ(state.kind, Kind::error);
        EXPECT_TRUE(state.text.startsWith("The local agent program stopped right after it started"))
            << state.text.toStdString();
        // Unlike the case of the missing program, the entry stays on disk.
        EXPECT_TRUE(QFileInfo::exists(fixture.autostartEntry()));
        EXPECT_NE(fixture.run(&LocalAgentController::refreshStatus).kind, Kind::running)
            << "an autostart entry alone is not a running agent";
        // Started by the next login, it counts again.
        fixture.runner.running.insert(fixture.locations.daemonProgram);
        // The entry was kept above, so a running program is enough to bring the state back;
        // nothing is registered anew.
        EXPECT_EQ(fixture.run(&LocalAgentController::refreshStatus).kind, Kind::running);
    }
}

TEST(ProcessCommandRunner, SeesWhetherAProgramRuns)
{
    // A real program started detached, as the fallback does, and one that ends at once.
    const QString folder = VorixTest::temporaryFolder();
    // A copy under a path of its own cannot be mistaken for some other sleep running on the
    // machine.
    const QString sleeper = folder + QStringLiteral("/agent-sleeps");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), sleeper));
    ProcessCommandRunner runner;
    EXPECT_FALSE(runner.isProgramRunning(sleeper));
    qint64 pid = 0;
    // The 30 seconds limit how long the process lives if the test ends before the kill.
    ASSERT_TRUE(QProcess::startDetached(sleeper, { QStringLiteral("30") }, {}, &pid));
    // Starting and ending take a moment to show, so both checks poll for up to 60 seconds and go
    // on as soon as the answer flips.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner.isProgramRunning(sleeper); }, 60000));
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.isProgramRunning(sleeper); }, 60000));
    EXPECT_FALSE(runner.isProgramRunning(folder + QStringLiteral("/missing")));
}

TEST(LoginItemController, AutostartEntry)
{
    const QString folder = VorixTest::temporaryFolder() + QStringLiteral("/autostart");
    const XdgAutostartEntry entry(QStringLiteral("org.example.App.desktop"), folder);
    // The program path has a space, and the argument holds a percent sign, a quote and a dollar
    // sign, which need escaping in an Exec line.
    LoginItemController controller(entry, QStringLiteral("Vorix"),
        { QStringLiteral("/opt/My Apps/vorix"), QStringLiteral("50%\"$x") });
    QSignalSpy changes(&controller, &LoginItemController::stateChanged);
    controller.refresh();
    EXPECT_EQ(controller.state().kind, LoginItemController::State::Kind::disabled);
    controller.setEnabled(false); // never registered: still fine
    EXPECT_EQ(controller.state().kind, LoginItemController::State::Kind::disabled);
    controller.setEnabled(true);
    EXPECT_TRUE(controller.isEnabled());
    QFile file(entry.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The percent sign is doubled because a single one begins a field code. The quote and the
    // dollar sign get two backslashes: the desktop entry's string rules turn two into one, and the
    // Exec quoting rules then use up that one.
    EXPECT_TRUE(file.readAll().contains(R"(Exec="/opt/My Apps/vorix" "50%%\\"\\$x")"));
    file.close();
    // Switched off by the desktop's own settings.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    // The file still exists, but Hidden=true means the entry counts as deleted, so its content
    // must be read and not just its presence.
    controller.refresh();
    EXPECT_EQ(controller.state().kind, LoginItemController::State::Kind::disabled);
    // This matches the four calls so far, two refreshes and two changes, although the second call
    // left the state at disabled.
    EXPECT_EQ(changes.count(), 4);

    // A file where the folder should be: the change fails with its description.
    const XdgAutostartEntry blocked(QStringLiteral("x.desktop"), entry.path());
    LoginItemController failing(blocked, QStringLiteral("Vorix"), { QStringLiteral("/bin/true") });
    failing.setEnabled(true);
    EXPECT_EQ(failing.state().kind, LoginItemController::State::Kind::error);
    EXPECT_FALSE(failing.state().message.isEmpty());
}
