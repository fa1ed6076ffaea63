#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <exception>

namespace VorixL10n {
enum class Key : quint16;
}

// The failures the right panel's controllers show, kept as their kind (UserErrorMessage) and
// worded when shown.
namespace RightPanelErrorText {

// What the user is shown for a failure: what happened and what to do, in plain words
// (UserErrorText).
UserErrorMessage explain(const std::exception_ptr& error);
// "<the action> failed: <why>": `what` names the action with a "{reason}" for the explanation.
UserErrorMessage failedMessage(VorixL10n::Key what, const std::exception_ptr& error);

} // namespace RightPanelErrorText
