/*
 * Builds a signed-in shell window on a test backend and gives tests the means to drive it. The
 * constructor installs the backend's routes, chooses live or preview controllers by option, shows
 * the window and waits for the chat's session list. Navigation and the modules sheet helper then
 * end in settle(), so a test sees a finished layout. The remaining helpers find or close top-level
 * windows and collect the label texts on show.
 */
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
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/LiveSettingsServices.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/PlaceholderShell.h"

#include "support/Screenshot.h"
#include "ShellTestChat.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace VorixTest {

// The order matters: the routes must answer before a controller sends its first request, and the
// stored defaults must be written before the shell is built on them.
SignedInTestShell::SignedInTestShell(const Options& options)
    : defaults(temporaryFolder() + QStringLiteral("/shell.ini"))
{
    backend.reset();
    ChatBackendRoutes::Options chat;
    chat.activity = false;
    routes = std::make_unique<ChatBackendRoutes>(chat);
    routes->install(backend);
    // Runs after the standard routes are installed and before any controller exists, so a test can
    // adapt the backend ahead of the first request.
    if (options.prepare)
        options.prepare(backend);
    // Without this option the key stays unwritten, so the shell finds no override.
    if (options.sidebarWidth)
        defaults.setValue(DesktopShellLayout::sidebarWidthOverrideKey, *options.sidebarWidth);
    ShellControllers controllers
        = backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
    if (options.panelsFromBackend) {
        // The shell owns its controllers.
        const QUrl url = backend.baseUrl();
        const Vorix::VorixURLSessionAPI api(url, QStringLiteral("t"));
        // The preview panel has not been handed to a shell yet, so nothing else would free it once
        // the pointer is replaced.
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
    if (options.settingsFromBackend) {
        const Vorix::VorixURLSessionAPI api(backend.baseUrl(), QStringLiteral("t"));
        // One service object is shared by the four settings controllers below; the shared_ptr
        // keeps it alive until the last of them lets go.
        auto settings = std::make_shared<LiveSettingsServices>(api);
        controllers.heartbeat
            = new HeartbeatSettingsController(settings, HeartbeatSettings::defaultSettings());
        controllers.preferences
            = new UserPreferencesController(settings, UserPreferences::defaultPreferences());
        controllers.availableOptions = new AvailableOptionsController(settings, {}, {});
        controllers.spendingCap = new SpendingCapController(settings, SpendingCap::sample());
        controllers.devices = new DevicesController(std::make_shared<LiveDevicesProvider>(api), {});
    } else {
        // Only the devices get preview data here; the other settings controllers stay as
        // backendShellControllers() left them.
        controllers.devices = DevicesController::preview();
    }
    // The shell receives the address of the defaults, which therefore have to outlive it.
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
    // Also reached when the wait for the sessions times out, because its result is discarded; a
    // test then starts with an empty session list.
    settle();
}

SignedInTestShell::~SignedInTestShell()
{
    // Deleted by hand so that the window and its controllers are gone before the backend is reset
    // and before the members the shell was given, such as the defaults, are destroyed.
    delete shell;
    backend.reset();
}

void SignedInTestShell::settle() const
{
    // The pause lets replies and short timers arrive first. Animations are then brought to their
    // end, and the layout requests are delivered after that, so that sizes are computed from the
    // final state.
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

ModulesSheet* SignedInTestShell::openModulesSheetFromChat() const
{
    // Gives null when the desktop chat is missing or hidden, and also when the click leaves no
    // visible sheet.
    CenterChatView* chat = shell->desktopChat();
    if (!chat || !chat->isVisible())
        return nullptr;
    QTest::mouseClick(chat->rightPanelButton(), Qt::LeftButton);
    settle();
    ModulesSheet* sheet = shell->desktopModulesSheet();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

VorixSheet* SignedInTestShell::openSheet() const
{
    // Sheets are looked for among the top-level windows, hidden ones are skipped, and the first
    // match is returned. With several open, which one comes first is not defined.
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
        // A sheet is rejected, which ends it like a cancelled dialog. Other windows, such as
        // menus, are closed only when everyWindow is set; the shell itself is skipped above.
        if (auto* sheet = qobject_cast<VorixSheet*>(window))
            sheet->reject();
        else if (everyWindow)
            window->close();
    }
    // processEvents() does not carry out deleteLater(), so the deferred deletions are sent
    // explicitly; closed windows could otherwise still turn up in a later search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Every label text shown on the visible windows, as plain text.
QStringList shownLabelTexts()
{
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // Checks the label and its parents up to the window, so text on a hidden page is left
            // out.
            if (!label->isVisibleTo(window))
                continue;
            QString text = label->text();
            // Markup is reduced to what the user reads, so "<b>Hi</b>" gives "Hi". Other text
            // skips the conversion and keeps its characters as they are.
            if (Qt::mightBeRichText(text)) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            if (!text.trimmed().isEmpty())
                texts << text.trimmed();
        }
    }
    return texts;
}

std::vector<SheetOpening> desktopSheetOpenings(const SignedInTestShell& window)
{
    // The callback keeps a pointer to the fixture, so the window must outlive any opening that
    // still holds the callback. Going through navigate() lets the layout settle after each route
    // change.
    const SignedInTestShell* w = &window;
    return desktopSheetOpenings(
        window.shell.data(), [w](const AppRoute& route) { w->navigate(route); });
}

} // namespace VorixTest
