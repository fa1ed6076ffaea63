#include "SignedInTestShell.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Vault/VaultManagerView.h"

#include "support/Screenshot.h"
#include "ShellTestChat.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace VorixTest {

SignedInTestShell::SignedInTestShell(const Options& options)
    : defaults(temporaryFolder() + QStringLiteral("/shell.ini"))
{
    backend.reset();
    ChatBackendRoutes::Options chat;
    chat.activity = false;
    routes = std::make_unique<ChatBackendRoutes>(chat);
    routes->install(backend);
    if (options.sidebarWidth)
        defaults.setValue(DesktopShellLayout::sidebarWidthOverrideKey, *options.sidebarWidth);
    ShellControllers controllers
        = backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
    if (options.panelsFromBackend) {
        // The shell owns its controllers.
        const QUrl url = backend.baseUrl();
        const Vorix::VorixURLSessionAPI api(url, QStringLiteral("t"));
        delete controllers.rightPanel;
        controllers.rightPanel = new RightPanelController(
            std::make_shared<GeneratedRightPanelDataProvider>(
                Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t")), api),
            nullptr, RightPanelSnapshot::placeholder());
        controllers.toolProviders
            = new ToolProvidersController(std::make_shared<LiveToolProvidersServices>(api));
        controllers.vault
            = new VaultManagementController(std::make_shared<LiveVaultManagementProvider>(api),
                url.toString(), QStringLiteral("a"));
    } else {
        controllers.toolProviders = ToolProvidersController::preview();
        controllers.vault = VaultManagementController::preview();
    }
    controllers.devices = DevicesController::preview();
    shell = new PlaceholderShell(controllers, &defaults);
    shell->resize(options.width, options.height);
    shell->show();
    if (options.activate) {
        shell->activateWindow();
        (void)QTest::qWaitForWindowActive(shell);
    }
    (void)QTest::qWaitFor(
        [&] { return !shell->controllers().chat->sessionListStore()->sessions().isEmpty(); },
        60000);
    settle();
}

SignedInTestShell::~SignedInTestShell()
{
    delete shell;
    backend.reset();
}

void SignedInTestShell::settle() const
{
    QTest::qWait(30);
    if (shell->desktop())
        shell->desktop()->finishAnimations();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

void SignedInTestShell::navigate(const AppRoute& route) const
{
    shell->model()->navigate(route);
    settle();
}

VorixSheet* SignedInTestShell::openSheet() const
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* sheet = qobject_cast<VorixSheet*>(window); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

void SignedInTestShell::closeExtras(bool everyWindow) const
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == shell || !window->isVisible())
            continue;
        if (auto* sheet = qobject_cast<VorixSheet*>(window))
            sheet->reject();
        else if (everyWindow)
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::vector<SheetOpening> desktopSheetOpenings(const SignedInTestShell& window)
{
    const SignedInTestShell* w = &window;
    return {
        { QStringLiteral("cron-editor"),
            [w] {
                w->navigate(AppRoute::dashboard());
                auto* card = w->shell->findChild<CronJobsCard*>();
                ASSERT_NE(card, nullptr);
                card->openCreate();
            } },
        { QStringLiteral("attention-detail"),
            [w] {
                w->navigate(AppRoute::dashboard());
                auto* row = w->shell->findChild<AttentionRow*>();
                ASSERT_NE(row, nullptr);
                row->openDetail();
            } },
        { QStringLiteral("attention-inbox"),
            [w] {
                w->navigate(AppRoute::dashboard());
                auto* dashboard = w->shell->findChild<DashboardPanel*>();
                ASSERT_TRUE(dashboard && dashboard->showAllButton());
                dashboard->showAllButton()->click();
            } },
        { QStringLiteral("skill-editor"),
            [w] {
                w->navigate(AppRoute::toolkit(ToolkitTab::skills));
                auto* skills = w->shell->findChild<ToolkitSkillsView*>();
                ASSERT_NE(skills, nullptr);
                skills->beginCreateSkill();
            } },
        { QStringLiteral("working-memory-editor"),
            [w] {
                w->navigate(AppRoute::workingMemory(WorkingMemoryTab::all));
                auto* panel = w->shell->findChild<WorkingMemoryPanel*>();
                ASSERT_TRUE(panel && !panel->cards().isEmpty());
                panel->openEditor(panel->cards().first()->item());
            } },
        { QStringLiteral("mcp-add-server"),
            [w] {
                w->navigate(AppRoute::toolkit(ToolkitTab::mcp));
                auto* pane = w->shell->findChild<ToolProvidersPane*>();
                ASSERT_NE(pane, nullptr);
                pane->openAddSheet();
            } },
        { QStringLiteral("mcp-import"),
            [w] {
                w->navigate(AppRoute::toolkit(ToolkitTab::mcp));
                auto* pane = w->shell->findChild<ToolProvidersPane*>();
                ASSERT_NE(pane, nullptr);
                pane->openImportSheet();
            } },
        { QStringLiteral("vault-enrollment"),
            [w] {
                w->navigate(AppRoute::vault());
                auto* vault = w->shell->findChild<VaultManagerView*>();
                ASSERT_NE(vault, nullptr);
                vault->openEnrollment();
            } },
        { QStringLiteral("vault-audit"),
            [w] {
                w->navigate(AppRoute::vault());
                auto* vault = w->shell->findChild<VaultManagerView*>();
                ASSERT_NE(vault, nullptr);
                vault->openAudit();
            } },
    };
}

} // namespace VorixTest
