/*
 * Builds the controllers behind the signed-in shell and hands them to a PlaceholderShell.
 * makeControllers() settles the base URL and the account's storage folder, then takes one of two
 * paths. Without a usable URL it returns controllers in their offline, preview or service-less
 * form; otherwise it makes one raw and one generated client from the same URL and token closures
 * and builds the live services on them. The authentication controller must not be null, as its
 * state is read at once. URL and account are read a single time, so a change of either needs a new
 * set of controllers.
 */
#include "ShellFactory.h"

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Auth/AccountStorage.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/LastOpenSession.h"
#include "Core/LocalAgent/LoginItemController.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/LocalToolGrantMirror.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/LiveSettingsDiagnosticsProvider.h"
#include "Core/Settings/LiveSettingsServices.h"
#include "Core/Settings/SettingsDiagnosticsController.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "Support/BundleInfo.h"
#include "Support/StateFolder.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/PlaceholderShell.h"

#include <QUrl>

namespace ShellFactory {

namespace {

// The cap the spending controller shows until its first load: the backend's default limit,
// and nothing spent yet when a backend will answer (sample spend otherwise).
SpendingCap initialCap(bool withBackend)
{
    // The sample supplies every field, the limit included; with a backend only the spent amount is
    // reset to zero.
    SpendingCap cap = SpendingCap::sample();
    if (withBackend)
        cap.currentSpentUsd = 0;
    return cap;
}

} // namespace

ShellControllers makeControllers(AuthController* auth)
{
    ShellControllers controllers;
    controllers.auth = auth;
    const QString baseURL = VorixBaseURL::normalize(auth->state().baseURL);
    const QUrl url(baseURL);
    // What the chat keeps between runs (unsent messages, follow-ups, drafts, the open session)
    // is the signed-in account's, at this backend: nothing another account left is shown or sent.
    const QString account = AccountStorage::key(
        auth->state().baseURL, auth->account().value_or(auth->state().owner.value_or(QString())));
    // The same account key names this folder and, further down, the last open session, so both
    // switch together when the account or backend changes. The account comes from account(), then
    // from the state's owner, then falls back to an empty string.
    const QString pendingRoot = AccountStorage::folder(Vorix::StateFolder::path(), account)
        + QStringLiteral("/pending-sends");
    if (baseURL.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        // This branch fills the same fields as the live path below, so the shell finds each
        // controller in both forms. A controller added to one path must be added to the other.
        controllers.chat = ChatController::offline(pendingRoot);
        controllers.rightPanel = new RightPanelController();
        controllers.diagnostics = new SettingsDiagnosticsController();
        controllers.heartbeat = new HeartbeatSettingsController();
        controllers.preferences = new UserPreferencesController();
        controllers.availableOptions = new AvailableOptionsController();
        controllers.spendingCap = new SpendingCapController(nullptr, initialCap(false));
        controllers.devices = DevicesController::preview();
        controllers.loginItem = new LoginItemController();
        controllers.vault = VaultManagementController::preview();
        controllers.toolProviders = new ToolProvidersController(nullptr);
        return controllers;
    }
    // These are closures, not token strings: a string would pin every client to the token that is
    // current now.
    const auto current = auth->makeAccessTokenProvider();
    const auto refresh = auth->makeRefreshTokenProvider();
    const Vorix::VorixURLSessionAPI rawClient(url, current, refresh);
    const VorixAPI::Client client = Vorix::VorixAPIClientFactory::makeClient(url, current, refresh);
    // The last open session must be set before the services are moved into the chat controller;
    // chatServices is not to be read after that.
    ChatController::Services chatServices = ChatController::backendServices(rawClient, client);
    chatServices.lastOpenSession
        = std::make_shared<LastOpenSession>(Vorix::UserDefaults::standard(), account);
    controllers.chat = new ChatController(
        std::move(chatServices), ChatSessionDisplayState::withBackend(), {}, pendingRoot);
    // One object fills both provider parameters of the right panel, through shared ownership.
    auto provider = std::make_shared<GeneratedRightPanelDataProvider>(client, rawClient);
    controllers.rightPanel
        = new RightPanelController(provider, provider, RightPanelSnapshot::placeholder());
    // Device grants reach the allow-list file the local daemon reads, once the backend took them.
    controllers.rightPanel->setToolGrantMirror(LocalToolGrantMirror::forThisMachine());
    // The diagnostics provider asks for the token when it probes, so a refreshed token is used.
    const Vorix::BundleInfo& bundle = Vorix::BundleInfo::main();
    // Diagnostics gets the current-token closure alone, without the refresh one that the two
    // clients receive.
    controllers.diagnostics = new SettingsDiagnosticsController(
        std::make_shared<LiveSettingsDiagnosticsProvider>(Vorix::VorixDiagnosticsAPI(url, current),
            LiveSettingsDiagnosticsProvider::applicationFolders()),
        SettingsDiagnosticsSnapshot::placeholder());
    // One settings service is shared by the heartbeat, preferences, available options and spending
    // cap controllers. The values passed beside it are what each starts with.
    auto settings = std::make_shared<LiveSettingsServices>(rawClient);
    controllers.heartbeat
        = new HeartbeatSettingsController(settings, HeartbeatSettings::defaultSettings());
    controllers.preferences
        = new UserPreferencesController(settings, UserPreferences::defaultPreferences());
    controllers.availableOptions = new AvailableOptionsController(settings, {}, {});
    controllers.spendingCap = new SpendingCapController(settings, initialCap(true));
    controllers.devices
        = new DevicesController(std::make_shared<LiveDevicesProvider>(rawClient), {});
    controllers.loginItem = new LoginItemController();
    controllers.toolProviders
        = new ToolProvidersController(std::make_shared<LiveToolProvidersServices>(rawClient));
    // An empty slot id becomes nullopt, so a bundle without a slot is not taken for one whose slot
    // has an empty name.
    controllers.vault = new VaultManagementController(
        std::make_shared<LiveVaultManagementProvider>(rawClient), baseURL,
        bundle.slotId.isEmpty() ? std::nullopt : std::optional<QString>(bundle.slotId));
    return controllers;
}

QWidget* makeShell(AuthController* auth)
{
    // The shell gets no parent here, so the caller must place it in one or delete it. The defaults
    // store is passed by address and belongs to the process, not to the shell.
    return new PlaceholderShell(makeControllers(auth), &Vorix::UserDefaults::standard());
}

} // namespace ShellFactory
