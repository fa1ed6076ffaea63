#include "Core/Settings/SettingsCall.h"

#include "Support/VorixError.h"

QString SettingsCall::errorText(std::exception_ptr error) { return Vorix::plainDescription(error); }
