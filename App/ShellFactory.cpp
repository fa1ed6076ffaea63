#include "ShellFactory.h"

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/LocalToolGrantMirror.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/PlaceholderShell.h"

#include <QUrl>

namespace ShellFactory {

ShellControllers makeControllers(AuthController* auth)
{
    ShellControllers controllers;
    controllers.auth = auth;
    const QString baseURL = VorixBaseURL::normalize(auth->state().baseURL);
    const QUrl url(baseURL);
    if (baseURL.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        controllers.chat = ChatController::offline();
        controllers.rightPanel = new RightPanelController();
        controllers.toolProviders = new ToolProvidersController(nullptr);
        controllers.devices = new DevicesController(nullptr, {});
        return controllers;
    }
    const auto current = auth->makeAccessTokenProvider();
    const auto refresh = auth->makeRefreshTokenProvider();
    const Vorix::VorixURLSessionAPI rawClient(url, current, refresh);
    const VorixAPI::Client client = Vorix::VorixAPIClientFactory::makeClient(url, current, refresh);
    controllers.chat = new ChatController(ChatController::backendServices(rawClient, client),
        ChatSessionDisplayState::withBackend(), {}, std::nullopt);
    auto provider = std::make_shared<GeneratedRightPanelDataProvider>(client, rawClient);
    controllers.rightPanel
        = new RightPanelController(provider, provider, RightPanelSnapshot::placeholder());
    // Device grants reach the allow-list file the local daemon reads, once the backend took them.
    controllers.rightPanel->setToolGrantMirror(LocalToolGrantMirror::forThisMachine());
    controllers.toolProviders
        = new ToolProvidersController(std::make_shared<LiveToolProvidersServices>(rawClient));
    controllers.devices
        = new DevicesController(std::make_shared<LiveDevicesProvider>(rawClient), {});
    return controllers;
}

QWidget* makeShell(AuthController* auth)
{
    return new PlaceholderShell(makeControllers(auth), &Vorix::UserDefaults::standard());
}

} // namespace ShellFactory
