#pragma once

#include "VorixUI/Shell/ShellControllers.h"

class QWidget;

// Builds the signed-in shell: every controller of the session against the signed-in base URL,
// with the authentication controller's token closures (so a refreshed token reaches every
// client), or in its no-backend form when there is no usable base URL.
namespace ShellFactory {

ShellControllers makeControllers(AuthController* auth);
QWidget* makeShell(AuthController* auth);

} // namespace ShellFactory
