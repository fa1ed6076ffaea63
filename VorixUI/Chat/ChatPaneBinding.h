#pragma once

class AuthController;
class ChatController;
class ChatPaneModel;

namespace Vorix {
class UserDefaults;
}

// Connects a chat column's model to the chat controller: the shown session's transcript, the
// header title, the names shown for models and the composer's state flow from the controller's
// stores into the model; the composer's draft, attachments and error flow back into the composer
// store; the column's actions call the controller. The transcript follows the active session's
// store as the selection changes. The connections end with the model or the controller.
// The column says that saving on this computer fails while the pending sends or `defaults` (the
// settings) cannot be written.
namespace ChatPaneBinding {

void bind(ChatPaneModel* model, ChatController* controller, Vorix::UserDefaults* defaults);

// Keeps the model's viewer (signed in, staff) equal to the authentication state.
void bindViewer(ChatPaneModel* model, AuthController* auth);

} // namespace ChatPaneBinding
