#pragma once

class AuthController;
class ChatController;
class DevicesController;
class RightPanelController;
class ToolProvidersController;

// The controllers of one signed-in shell, built by the shell factory against the signed-in base
// URL (or in their no-backend forms). The shell host takes them over and keeps them until
// sign-out; the authentication controller belongs to the application.
struct ShellControllers
{
    AuthController* auth = nullptr;
    ChatController* chat = nullptr;
    RightPanelController* rightPanel = nullptr;
    ToolProvidersController* toolProviders = nullptr;
    DevicesController* devices = nullptr;
};
