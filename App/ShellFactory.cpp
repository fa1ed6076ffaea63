#include "ShellFactory.h"

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/RightPanel/RightPanelController.h"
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
        return controllers;
    }
    const auto current = auth->makeAccessTokenProvider();
    const auto refresh = auth->makeRefreshTokenProvider();
    const Vorix::VorixURLSessionAPI rawClient(url, current, refresh);
    const VorixAPI::Client client = Vorix::VorixAPIClientFactory::makeClient(url, current, refresh);
    controllers.chat = new ChatController(ChatController::backendServices(rawClient, client),
        ChatSessionDisplayState::withBackend(), {}, std::nullopt);
    controllers.rightPanel = new RightPanelController();
    return controllers;
}

QWidget* makeShell(AuthController* auth)
{
    return new PlaceholderShell(makeControllers(auth), &Vorix::UserDefaults::standard());
}

} // namespace ShellFactory
