/*
 * Turns a caught exception into the user's message through UserErrorText.
 */
#include "Core/Settings/SettingsCall.h"

#include "Core/L10n/UserErrorText.h"

UserErrorMessage SettingsCall::explain(std::exception_ptr error)
{
    return UserErrorText::explain(error);
}
