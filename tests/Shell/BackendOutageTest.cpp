// The signed-in window against the demo backend while the backend stops and comes back on the
// same address: every status indicator turns unknown or red while it is away and green again
// once it answers, the error banners go, and the chat and sidebar are current within moments of
// the backend answering again. Screenshots of the window before, during and after the outage are
// saved for a person to look at.
#include "App/ShellFactory.h"
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Support/AsyncKit.h"
#include "Support/BackendReachability.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixColorDot.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/ColorDot.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "VorixUI/Vault/VaultManagerView.h"

#include "support/AccessibleEventLog.h"
#include "support/PrivateHome.h"
#include "support/Screenshot.h"
#include "support/TextPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

using Role = VorixTheme::ColorRole;
using VorixL10n::Key;

// The demo backend as the run script starts it, stopped and started again on one port.
class DemoBackendProcess
{
public:
    explicit DemoBackendProcess(const QString& folder)
        : m_portFile(folder + QStringLiteral("/port"))
    {
    }
    ~DemoBackendProcess() { stop(); }

    bool start()
    {
        QFile::remove(m_portFile);
        QStringList arguments { QStringLiteral("--demo"), QStringLiteral("--port-file"),
            m_portFile };
        if (m_port > 0)
            arguments << QStringLiteral("--port") << QString::number(m_port);
        m_process.start(QStringLiteral(VORIX_BUILD_DIR "/bin/vorix-test-backend"), arguments);
        if (!m_process.waitForStarted())
            return false;
        QFile file(m_portFile);
        if (!QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 60000))
            return false;
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_port = QString::fromLatin1(file.readAll()).trimmed().toInt();
        return m_port > 0;
    }
    // Stops the process where it stands (as SIGSTOP does to a hung backend): its port still takes
    // connections, but nothing answers. The signal stops each of its threads as that thread comes
    // to it, after kill() has returned: until all of them stand still, one may still answer a
    // request sent after the call. Whether they all stood still.
    bool freeze()
    {
        const pid_t pid = pid_t(m_process.processId());
        ::kill(pid, SIGSTOP);
        return QTest::qWaitFor([pid] { return stopped(pid); }, 60000);
    }
    void thaw() { ::kill(pid_t(m_process.processId()), SIGCONT); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        thaw();
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    // Every thread of `pid` is stopped by a signal ("T" in its stat line, after the name).
    static bool stopped(pid_t pid)
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            QFile stat(tasks + u'/' + thread + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype nameEnd = line.lastIndexOf(')');
            if (nameEnd < 0 || !line.mid(nameEnd + 1).trimmed().startsWith('T'))
                return false;
        }
        return !threads.isEmpty();
    }

    QString m_portFile;
    QProcess m_process;
    int m_port = 0;
};

struct Indicators
{
    QColor footerDot;
    QString footerText;
    Role agentDot = Role::text;
    Role accountDot = Role::text;
    Role backendDot = Role::text;
    QString vaultBadge;
    VorixBadge::Tone vaultTone = VorixBadge::Tone::neutral;
    QString panelError;
    bool chatError = false;
    bool sessionsOutOfDate = false;
};

Role chipDot(QWidget* root, const char* chip)
{
    for (QWidget* found : root->findChildren<QWidget*>(QString::fromLatin1(chip))) {
        if (!found->isVisibleTo(root))
            continue;
        if (auto* dot = found->findChild<ColorDot*>())
            return dot->role();
    }
    return Role::text;
}

} // namespace

// The signed-in window against the demo backend, as the application opens it.
class BackendOutage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShellModules::registerAll();
        Vorix::BackendReachability::instance()->reset();
        ASSERT_TRUE(demo.start()) << "build vorix-test-backend first";
        auth->setBaseURL(demo.url().toString());
        controllers = ShellFactory::makeControllers(auth.get());
        shell = std::make_unique<PlaceholderShell>(controllers, &defaults);
        shell->resize(1280, 860);
        shell->show();
        shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    }
    void TearDown() override { shell.reset(); }

    // The chat keeps the messages that failed to send in the state folder, and reads them back
    // when it starts: in a home of their own, those of a test before are not counted as this
    // one's. Made first, so it outlasts everything that writes there.
    VorixTest::PrivateHome home;
    QTemporaryDir folder;
    DemoBackendProcess demo { folder.path() };
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    ShellControllers controllers;
    std::unique_ptr<PlaceholderShell> shell;
};

TEST_F(BackendOutage, IndicatorsFollowTheBackendAndEverythingRecoversWhenItReturns)
{
    ChatController* chat = controllers.chat;
    RightPanelController* panel = controllers.rightPanel;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chat->sessionListStore()->selectedSessionID().has_value(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->snapshot().isLoaded; }, 60000));
    if (shell->desktop())
        shell->desktop()->finishAnimations();
    auto* dashboard = shell->findChild<DashboardPanel*>();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dashboard->isVisible(); }, 60000));
    // The vault as its module shows it, loaded once before the outage.
    VaultManagerView vault(controllers.vault);
    QCoro::waitFor(controllers.vault->refresh());

    const auto read = [&] {
        Indicators now;
        if (auto* dot = shell->findChild<VorixColorDot*>(QStringLiteral("statusDot")))
            now.footerDot = dot->color();
        if (auto* text = shell->findChild<VorixLabel*>(QStringLiteral("statusText")))
            now.footerText = text->text();
        now.agentDot = chipDot(dashboard, "agentChip");
        now.accountDot = chipDot(dashboard, "accountChip");
        now.backendDot = chipDot(dashboard, "backendChip");
        if (auto* badge = vault.findChild<VorixBadge*>(QStringLiteral("healthBadge"))) {
            now.vaultBadge = badge->isVisibleTo(&vault) ? badge->label() : QString();
            now.vaultTone = badge->tone();
        }
        now.panelError = panel->lastErrorText();
        now.chatError = chat->activeTranscript()->lastError().has_value();
        now.sessionsOutOfDate = chat->sessionListStore()->isOutOfDate();
        return now;
    };
    const auto allGreen = [&](const Indicators& now) {
        return now.footerDot == VorixTheme::color(Role::success)
            && now.footerText == VorixL10n::text(Key::navRunning) && now.agentDot != Role::textMuted
            && now.accountDot == Role::success && now.backendDot == Role::success
            && now.vaultBadge == QStringLiteral("OK") && now.panelError.isEmpty() && !now.chatError
            && !now.sessionsOutOfDate;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return allGreen(read()); }, 60000))
        << read().footerText.toStdString() << " / vault " << read().vaultBadge.toStdString();
    VorixTest::saveScreenshot(shell.get(), QStringLiteral("outage-1-before"));
    // What a screen reader is told by itself from here on: once that the connection went, once
    // that a message was not sent, once that the connection is back; nothing for the refreshes
    // that fail quietly in between.
    VorixTest::AccessibleEventLog log;
    QStringList told;
    const auto toldNow = [&] {
        told += VorixTest::AccessibleEventLog::announcements(log.take());
        return told;
    };
    QTest::qWait(200);
    EXPECT_EQ(toldNow(), QStringList()) << "nothing happened yet";

    // The backend goes away for longer than the live events' back-off takes to grow.
    demo.stop();
    const auto allDown = [&](const Indicators& now) {
        return now.footerDot == VorixTheme::color(Role::danger)
            && now.footerText == VorixL10n::text(Key::dashboardGatewayOffline)
            && now.agentDot == Role::textMuted && now.accountDot == Role::textMuted
            && now.backendDot == Role::danger && now.vaultTone == VorixBadge::Tone::neutral
            && now.vaultBadge != QStringLiteral("OK");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return allDown(read()); }, 60000))
        << "footer " << read().footerText.toStdString() << ", vault "
        << read().vaultBadge.toStdString();
    const QString lost = VorixL10n::text(Key::commonConnectionLost);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toldNow().isEmpty(); }, 60000));
    EXPECT_EQ(told, QStringList { lost });
    // A user's action fails meanwhile: its banner is shown.
    QCoro::waitFor(panel->runCronJob(QStringLiteral("job-digest")));
    EXPECT_FALSE(panel->lastErrorText().isEmpty());
    // A message sent from the composer fails, and is said to have failed.
    ComposerTextInput* input = shell->desktopChat()->composer()->input();
    input->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(input, QStringLiteral("Are you there?"));
    QTest::keyClick(input, Qt::Key_Return);
    const auto failedRows = [&] {
        int failed = 0;
        for (const auto& session : chat->pendingStore()->snapshots())
            for (const auto& row : session.optimisticRows)
                failed += row.status == PendingMessageStore::SendStatus::failed;
        return failed;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return failedRows() == 1; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldNow().size() == 2; }, 60000));
    ASSERT_EQ(told.size(), 2) << told.join(u'|').toStdString();
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("Send failed: "))) << told[1].toStdString();
    QTest::qWait(8000);
    EXPECT_TRUE(allDown(read()));
    EXPECT_EQ(toldNow().size(), 2) << "the quiet refreshes that failed meanwhile said nothing: "
                                   << told.join(u'|').toStdString();
    vault.resize(420, 300);
    VorixTest::saveScreenshot(shell.get(), QStringLiteral("outage-2-during"));
    VorixTest::saveScreenshot(&vault, QStringLiteral("outage-2-during-vault"));

    // Back on the same address: everything is current again within moments.
    ASSERT_TRUE(demo.start());
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return allGreen(read()); }, 60000))
        << "footer " << read().footerText.toStdString() << ", panel error "
        << read().panelError.toStdString() << ", chat error " << read().chatError
        << ", sessions out of date " << read().sessionsOutOfDate;
    std::cout << "everything current " << since.elapsed() << " ms after the backend returned\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldNow().size() >= 3; }, 60000));
    QTest::qWait(500);
    EXPECT_EQ(toldNow(),
        QStringList({ lost, told.value(1), VorixL10n::text(Key::commonConnectionBack) }));
    QTest::qWait(300); // the rebuilt cards are shown on the next turns of the event loop
    VorixTest::saveScreenshot(shell.get(), QStringLiteral("outage-3-after"));
    VorixTest::saveScreenshot(&vault, QStringLiteral("outage-3-after-vault"));
    shell.reset();
}

// The backend stops answering without closing anything (a frozen process): its port still takes
// connections, so no request is refused, yet none is answered. The footer does not go on saying
// "Running": the dashboard's health check times out and the footer turns "Offline", and it is
// "Running" again as soon as the backend answers.
TEST_F(BackendOutage, TheFooterTurnsOfflineWhenTheBackendTakesConnectionsButNeverAnswers)
{
    RightPanelController* panel = controllers.rightPanel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->snapshot().isLoaded; }, 60000));
    const auto footer = [&] {
        auto* text = shell->findChild<VorixLabel*>(QStringLiteral("statusText"));
        auto* dot = shell->findChild<VorixColorDot*>(QStringLiteral("statusDot"));
        return text && dot ? std::make_pair(text->text(), dot->color())
                           : std::make_pair(QString(), QColor());
    };
    const auto running
        = std::make_pair(VorixL10n::text(Key::navRunning), VorixTheme::color(Role::success));
    const auto offline = std::make_pair(
        VorixL10n::text(Key::dashboardGatewayOffline), VorixTheme::color(Role::danger));
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer() == running; }, 60000))
        << footer().first.toStdString();

    ASSERT_TRUE(demo.freeze()) << "the backend did not stop";
    // The dashboard's next refresh, which its loop would start within its period.
    Vorix::startDetached(panel, [panel] { return panel->refresh(true); });
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer() == offline; }, 30000))
        << footer().first.toStdString();
    std::cout << "offline " << since.elapsed() << " ms after the backend froze\n";
    // The dashboard beside it no longer shows the backend as answering either.
    auto* dashboard = shell->findChild<DashboardPanel*>();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chipDot(dashboard, "backendChip") == Role::danger; }, 60000));
    EXPECT_TRUE(panel->snapshot().isOutOfDate);
    VorixTest::saveScreenshot(shell.get(), QStringLiteral("outage-frozen"));
    // The compact window's headers say the same.
    shell->resize(600, 860);
    const auto pills = [&] {
        QStringList names;
        if (shell->compact()) {
            for (QWidget* found :
                shell->compact()->findChildren<QWidget*>(QStringLiteral("runningPill")))
                names.append(found->accessibleName());
        }
        return names;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !pills().isEmpty() && pills().count(offline.first) == pills().size(); },
        60000))
        << pills().join(u',').toStdString();
    VorixTest::saveScreenshot(shell.get(), QStringLiteral("outage-frozen-compact"));
    shell->resize(1280, 860);

    demo.thaw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer() == running; }, 60000))
        << footer().first.toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chipDot(dashboard, "backendChip") == Role::success; }, 60000));
}
