#pragma once

#include <QString>

#include <exception>
#include <optional>

// Turns any failure of sign-in, registration, session validation or refresh into one of seven
// reasons, by markers found in the error's text, and gives the sentence shown to the user.
namespace AuthErrorMapping {

enum class Context { signIn, register_ };

enum class Reason {
    invalidCredentials,
    emailAlreadyRegistered,
    registrationNotAllowed,
    validationError,
    authUnavailable,
    networkUnreachable,
    generic,
};

// "auth.invalid_credentials" ... "auth.generic_error" (not localisation keys).
QString toRaw(Reason reason);
std::optional<Reason> fromRaw(const QString& raw);

// The text the markers are searched in. A transport failure (Vorix::NetworkError) carries the
// marker "NetworkError" in front of its message, so every one of them, a time-out included, reads
// as "network unreachable" whatever the message says.
QString descriptiveText(const std::exception& error);
// The marker a transport failure's text carries.
QString transportMarker();

Reason reason(const QString& errorText, Context context);
Reason reason(const std::exception& error, Context context);
// The sentence for the user, in the current language (en-US: the English message).
QString message(Reason reason);
QString englishMessage(Reason reason);
// The sentence for a failure: its reason's, or "Vorix did not answer" for a request written whole
// whose answer never came (the overall deadline included).
QString message(const std::exception& error, Context context);

// A controller's `lastError` as the user reads it: the controller keeps its own fixed English
// reasons ("Session expired", "Auth API is not configured", "Cannot refresh: not configured",
// "Dev login disabled by backend") and the English message of a reason; each reads in the
// current language. Any other text is shown as it is.
QString displayText(const QString& lastError);

} // namespace AuthErrorMapping
