#pragma once

#include "VorixUI/Shell/ShellControllers.h"

class AuthController;
class ChatController;
class QString;
class QUrl;

namespace VorixTest {

// A chat controller over the loopback test backend at `url`, signed in with the test token, its
// pending sends kept in `pendingFolder`: the chat every signed-in shell test starts with.
ChatController* backendChatController(const QUrl& url, const QString& pendingFolder);

// The controllers of a signed-in window: `auth`, that chat, and the right panel's preview data.
ShellControllers backendShellControllers(
    AuthController* auth, const QUrl& url, const QString& pendingFolder);

} // namespace VorixTest
