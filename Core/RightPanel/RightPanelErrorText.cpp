#include "RightPanelErrorText.h"

#include "Core/L10n/UserErrorText.h"

namespace RightPanelErrorText {

QString userFacing(const std::exception_ptr& error) { return UserErrorText::describe(error); }

QString failed(VorixL10n::Key what, const std::exception_ptr& error)
{
    return failed(what, userFacing(error));
}

QString failed(VorixL10n::Key what, const QString& reason)
{
    return UserErrorText::actionFailed(what, reason);
}

UserErrorMessage explain(const std::exception_ptr& error) { return UserErrorText::explain(error); }

UserErrorMessage failedMessage(VorixL10n::Key what, const std::exception_ptr& error)
{
    return explain(error).failed(what);
}

} // namespace RightPanelErrorText
