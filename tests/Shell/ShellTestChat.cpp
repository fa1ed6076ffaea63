/*
 * Builds controllers for shell tests, with the chat talking to the backend at the given URL and
 * the right panel filled with preview data.
 */
#include "ShellTestChat.h"

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/RightPanel/RightPanelController.h"

#include <QUrl>

namespace VorixTest {

ChatController* backendChatController(const QUrl& url, const QString& pendingFolder)
{
    // The raw API and the client use the same URL and token, so both kinds of request reach one
    // backend as one user.
    const Vorix::VorixURLSessionAPI raw(url, std::optional<QString>(QStringLiteral("t")));
    return new ChatController(
        ChatController::backendServices(
            raw, Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t"))),
        ChatSessionDisplayState::withBackend(), {}, pendingFolder);
}

ShellControllers backendShellControllers(
    AuthController* auth, const QUrl& url, const QString& pendingFolder)
{
    // Controllers not set here keep their defaults, and the caller can still add them before
    // building the window.
    ShellControllers controllers;
    controllers.auth = auth;
    controllers.chat = backendChatController(url, pendingFolder);
    controllers.rightPanel = RightPanelController::preview();
    return controllers;
}

} // namespace VorixTest
