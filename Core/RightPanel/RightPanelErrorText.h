#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QString>

#include <exception>

namespace VorixL10n {
enum class Key : quint16;
}

// The texts the right panel's controllers show for a failure.
namespace RightPanelErrorText {

// What the user is shown for a failure: what happened and what to do, in plain words
// (UserErrorText).
QString userFacing(const std::exception_ptr& error);
// "<the action> failed: <why>" in the current language: `what` names the action with a
// "{reason}" for the user-facing text of the error, or for `reason` as given.
QString failed(VorixL10n::Key what, const std::exception_ptr& error);
QString failed(VorixL10n::Key what, const QString& reason);
// The same, kept as the failure's kind so that it is worded when shown.
UserErrorMessage explain(const std::exception_ptr& error);
UserErrorMessage failedMessage(VorixL10n::Key what, const std::exception_ptr& error);

} // namespace RightPanelErrorText
