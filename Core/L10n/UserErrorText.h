#pragma once

#include <QString>

#include <exception>

// What the user reads when something failed: what happened and what to do next, in the current
// language, never a status code, an error kind or a transport's own wording. The technical text
// stays in the logs (Vorix::plainDescription).
namespace UserErrorText {

// The text for a caught failure: a lost connection or an unusable server address, a refusal by
// the service (by its status), else a general text.
QString describe(const std::exception_ptr& error);
QString describe(const std::exception& error);

// The text for a status the service answered with (401 sign in again, 404 gone, 5xx try later...).
QString forStatus(int status);

} // namespace UserErrorText
