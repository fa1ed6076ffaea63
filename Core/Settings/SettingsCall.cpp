#include "Core/Settings/SettingsCall.h"

#include "Core/MCP/ToolProvidersController.h"

QString SettingsCall::errorText(std::exception_ptr error)
{
    return ToolProvidersController::plainDescription(std::move(error));
}
