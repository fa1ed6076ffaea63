// The signed-in window at rest gives assistive technology no news: refreshes that bring the same
// data (the poll's snapshot, the relative-time tick) keep every row as it is. A row built anew,
// shown or hidden is what a reader hears as objects created, shown, hidden and destroyed, so
// the test counts those changes of the widget tree.
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Support/UserDefaults.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellControllers.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "support/WidgetTreeChanges.h"
#include "ShellTestChat.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;
using VorixTest::WidgetTreeChanges;

TEST(IdleAccessibility, UnchangedRefreshesChangeNoRow)
{
    ShellModules::registerAll();
    TestBackend& backend = TestBackend::shared();
    backend.reset();
    ChatBackendRoutes::Options options;
    options.activity = false;
    ChatBackendRoutes routes(options);
    routes.install(backend);
    QTemporaryDir pending;
    Vorix::UserDefaults defaults(VorixTest::temporaryFolder() + QStringLiteral("/d.ini"));
    std::unique_ptr<AuthController> auth(AuthController::preview());
    ShellControllers controllers
        = VorixTest::backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
    RightPanelController* rightPanel = controllers.rightPanel;
    auto shell = std::make_unique<PlaceholderShell>(controllers, &defaults);
    shell->resize(1280, 900);
    shell->show();
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shell->controllers().chat->sessionListStore()->selectedSessionID().has_value();
        },
        60000));
    if (shell->desktop())
        shell->desktop()->finishAnimations();
    auto* dashboard = shell->findChild<DashboardPanel*>();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dashboard->isVisible(); }));

    // Whatever the first layout still settles is done before the count starts.
    QTest::qWait(0);
    WidgetTreeChanges changes;
    QElapsedTimer clock;
    clock.start();
    // The poll brings the same snapshot and the clock ticks, three times over.
    for (int i = 0; i < 3; ++i) {
        Q_EMIT rightPanel->snapshotChanged();
        dashboard->cronJobsCard()->refreshTimes();
        QTest::qWait(0);
    }
    const QStringList fromDashboard = changes.inside(dashboard);
    EXPECT_TRUE(fromDashboard.isEmpty()) << fromDashboard.join(QStringLiteral("\n")).toStdString();
    // Nothing else in the window changes either: a list rebuilt on each refresh would show as
    // dozens of rows.
    const QStringList all = changes.all();
    EXPECT_LE(all.size(), 10) << all.join(QStringLiteral("\n")).toStdString();
    std::cout << "widget tree changes over three refreshes: " << all.size() << " in "
              << clock.elapsed() << " ms\n";
    VorixTest::saveScreenshot(shell.get(), QStringLiteral("idle-accessibility-window"));
    shell.reset();
    backend.reset();
}
