#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Shell/ShellHostTasks.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/RightPanel/ModulePlaceholder.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/RightPanel/RightPanelModule.h"
#include "VorixUI/RightPanel/RightPanelModuleRegistry.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Settings/SettingsDetachedView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/Screenshot.h"
#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// A signed-in shell whose chat talks to the local test backend, where the session list answers
// slowly, so sign-out (the root view deleting the shell) can fall into the start-up work.
struct SignedInShell
{
    TestBackend& backend = TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    QPointer<PlaceholderShell> shell;

    std::unique_ptr<VorixTest::ChatBackendRoutes> chatRoutes;

    // A negative delay: the seeded chat deployment instead of an empty, slow session list.
    explicit SignedInShell(int listDelayMs, int width = 1280)
    {
        backend.reset();
        if (listDelayMs < 0) {
            VorixTest::ChatBackendRoutes::Options options;
            options.activity = false;
            chatRoutes = std::make_unique<VorixTest::ChatBackendRoutes>(options);
            chatRoutes->install(backend);
        } else {
            BackendReply sessions = BackendReply::json(R"({"sessions":[]})");
            sessions.delayMs = listDelayMs;
            backend.route("GET", "/api/agent/sessions", sessions);
        }
        ShellControllers controllers;
        controllers.auth = auth.get();
        controllers.chat = VorixTest::backendChatController(backend.baseUrl(), pending.path());
        controllers.rightPanel = new RightPanelController();
        shell = new PlaceholderShell(controllers, &defaults);
        shell->resize(width, width > 1600 ? 1000 : 800);
        shell->show();
    }
    ~SignedInShell()
    {
        delete shell;
        backend.reset();
    }
};

TEST(PlaceholderShell, OwnsItsControllersAndStartsItsWorkWhenShown)
{
    SignedInShell signedIn(0);
    EXPECT_TRUE(signedIn.shell->tasks()->isRunning());
    EXPECT_EQ(signedIn.shell->controllers().chat->parent(), signedIn.shell.data());
    EXPECT_TRUE(signedIn.backend.waitForRequests(1));
}

TEST(PlaceholderShell, DesktopShellWithSessionsFromTheBackend)
{
    for (const int width : { 1280, 1920 }) {
        SignedInShell signedIn(-1, width);
        ChatController* chat = signedIn.shell->controllers().chat;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !chat->sessionListStore()->sessions().isEmpty()
                    && chat->sessionListStore()->selectedSessionID();
            },
            60000));
        QTest::qWait(300);
        signedIn.shell->desktop()->finishAnimations();
        EXPECT_FALSE(
            VorixTest::saveScreenshot(signedIn.shell, QStringLiteral("shell-desktop-%1").arg(width))
                .isEmpty());
    }
}

// Every tab of the right panel header opens its module view, none the plain placeholder.
TEST(PlaceholderShell, EveryRightPanelTabShowsItsModule)
{
    ShellModules::registerAll();
    SignedInShell signedIn(0, 1600);
    auto* column = signedIn.shell->findChild<RightPanelColumn*>();
    ASSERT_NE(column, nullptr);
    column->refresh();
    const QList<PanelButton*> tabs = column->tabButtons();
    ASSERT_GE(tabs.size(), 4);
    for (PanelButton* tab : tabs) {
        const QString title = tab->text();
        tab->click();
        column->refresh();
        RightPanelModule* module = column->modulesView()->module();
        ASSERT_NE(module, nullptr) << title.toStdString();
        EXPECT_EQ(qobject_cast<ModulePlaceholder*>(module), nullptr) << title.toStdString();
    }
    RightPanelModuleRegistry::clear();
}

// The settings route puts the settings page where the chat was; closing it brings the chat back.
TEST(PlaceholderShell, SettingsRouteShowsTheSettingsPage)
{
    SignedInShell signedIn(0);
    signedIn.shell->model()->navigate(AppRoute::settings(SettingsCategory::modelsServices));
    EXPECT_NE(
        qobject_cast<SettingsDetachedView*>(signedIn.shell->desktop()->detachedContent()), nullptr);
    signedIn.shell->model()->returnToSessionAnchoredRoute();
    EXPECT_EQ(signedIn.shell->desktop()->detachedContent(), nullptr);
}

TEST(PlaceholderShell, SigningOutDuringTheStartUpWorkTearsTheShellDown)
{
    // Gone at once, while the session list is in flight, and after it answered.
    for (const int waitMs : { 0, 50, 400 }) {
        SignedInShell signedIn(200);
        QTest::qWait(waitMs);
        QPointer<ChatController> chat = signedIn.shell->controllers().chat;
        delete signedIn.shell;
        EXPECT_FALSE(chat) << waitMs;
        // What was in flight ends without touching the freed shell (the periodic work's own
        // stop is covered by the host task tests).
        QTest::qWait(300);
    }
}

} // namespace
