/*
 * Turns a caught exception into a UserErrorMessage through UserErrorText, either alone or joined
 * to the action that failed.
 */
#include "RightPanelErrorText.h"

#include "Core/L10n/UserErrorText.h"

namespace RightPanelErrorText {

UserErrorMessage explain(const std::exception_ptr& error) { return UserErrorText::explain(error); }

UserErrorMessage failedMessage(VorixL10n::Key what, const std::exception_ptr& error)
{
    return explain(error).failed(what);
}

} // namespace RightPanelErrorText
