#include "ShellTestChat.h"

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"

#include <QUrl>

namespace VorixTest {

ChatController* backendChatController(const QUrl& url, const QString& pendingFolder)
{
    const Vorix::VorixURLSessionAPI raw(url, std::optional<QString>(QStringLiteral("t")));
    return new ChatController(
        ChatController::backendServices(
            raw, Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t"))),
        ChatSessionDisplayState::withBackend(), {}, pendingFolder);
}

} // namespace VorixTest
