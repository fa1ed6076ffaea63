#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QString>

#include <exception>

namespace VorixL10n {
enum class Key : quint16;
}

// What the user reads when something failed: what happened and what to do next, in the current
// language, never a status code, an error kind or a transport's own wording. The technical text
// stays in the logs (Vorix::plainDescription).
namespace UserErrorText {

// The text for a caught failure: a request that never left or an unusable server address ("Could
// not reach"), one sent whole whose answer never came ("Sent, but no answer arrived"), redirects
// not followed to an answer, a refusal by the service (by its status), else a general text.
QString describe(const std::exception_ptr& error);
QString describe(const std::exception& error);
// The same failure kept as its kind, so it can be shown later in the language shown then.
UserErrorMessage explain(const std::exception_ptr& error);
UserErrorMessage explain(const std::exception& error);

// The text for a status the service answered with (401 sign in again, 404 gone, 5xx try later...).
QString forStatus(int status);
UserErrorMessage explainStatus(int status);

// Whether `text` (trimmed) is a bare code of the service's ("wm_item_not_found"): words for
// programs, never shown to the user as they are.
bool isBareCode(const QString& text);

// "<the action> failed: <reason>" in the current language: `what` is the action's text with a
// "{reason}" placeholder, such as "Send failed: {reason}".
QString actionFailed(VorixL10n::Key what, const QString& reason);

} // namespace UserErrorText
