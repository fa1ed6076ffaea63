/*
 * Classifies authentication failures by searching their text and looks up the wording for the
 * result. An exception goes through descriptiveText() to become text, reason() searches that text
 * for the entries of `markers`, and the resulting Reason selects a row of `reasons`, which holds
 * its raw string, English sentence and localisation key. displayText() works the other way: it
 * recognises an English sentence kept earlier and returns its localised counterpart. Both tables
 * are constant, so no call depends on an earlier one.
 */
#include "AuthErrorMapping.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/NoAnswerError.h"
#include "Support/VorixError.h"

#include <utility>

namespace AuthErrorMapping {

namespace {

struct Marker
{
    // Must be written in lower case: the searched text is lower-cased first and the comparison is
    // case-sensitive, so a capital letter here would never match.
    const char* text;
    Reason reason;
};

// Tested in this order; the first marker found anywhere in the lower-cased text decides.
constexpr Marker markers[] = {
    { "invalid_credentials", Reason::invalidCredentials },
    { "user_inactive", Reason::invalidCredentials },
    { "email_already_registered", Reason::emailAlreadyRegistered },
    { "http 409", Reason::emailAlreadyRegistered },
    { "registration_not_allowed", Reason::registrationNotAllowed },
    { "http 403", Reason::registrationNotAllowed },
    { "validation_error", Reason::validationError },
    { "http 422", Reason::validationError },
    { "auth_unavailable", Reason::authUnavailable },
    { "http 503", Reason::authUnavailable },
    { "nsurlerror", Reason::networkUnreachable },
    { "networkerror", Reason::networkUnreachable },
    { "could not connect", Reason::networkUnreachable },
    { "connection refused", Reason::networkUnreachable },
    { "hostname could not be resolved", Reason::networkUnreachable },
};

struct ReasonInfo
{
    Reason reason;
    const char* raw;
    const char* message;
    VorixL10n::Key key; // the same sentence in the user's language
};

// Keep the generic row last, because info() falls back to the final element. A new Reason needs a
// row here and an entry in the list inside displayText().
constexpr ReasonInfo reasons[] = {
    { Reason::invalidCredentials, "auth.invalid_credentials", "Email or password is incorrect.",
        VorixL10n::Key::authErrorInvalidCredentials },
    { Reason::emailAlreadyRegistered, "auth.email_already_registered",
        "This email is already registered. Try signing in instead.",
        VorixL10n::Key::authErrorEmailTaken },
    { Reason::registrationNotAllowed, "auth.registration_not_allowed",
        "Registration is not allowed for this email.",
        VorixL10n::Key::authErrorRegistrationNotAllowed },
    { Reason::validationError, "auth.validation_error",
        "Some fields look wrong. Double-check and try again.",
        VorixL10n::Key::authErrorValidation },
    { Reason::authUnavailable, "auth.auth_unavailable",
        "The Vorix backend is starting up. Try again in a moment.",
        VorixL10n::Key::authErrorAuthUnavailable },
    { Reason::networkUnreachable, "auth.network_unreachable",
        "Could not reach Vorix. Check the backend URL and your network.",
        VorixL10n::Key::authErrorNetworkUnreachable },
    { Reason::generic, "auth.generic_error", "Something went wrong. Try again.",
        VorixL10n::Key::authErrorGeneric },
};

const ReasonInfo& info(Reason reason)
{
    for (const auto& entry : reasons) {
        if (entry.reason == reason)
            return entry;
    }
    // Reached only for a value without a row; it then reads as the generic error.
    return reasons[std::size(reasons) - 1];
}

} // namespace

QString toRaw(Reason reason) { return QString::fromLatin1(info(reason).raw); }

// Exact, case-sensitive inverse of toRaw(). Unknown text gives nullopt rather than
// Reason::generic, so a caller can tell the two apart.
std::optional<Reason> fromRaw(const QString& raw)
{
    for (const auto& entry : reasons) {
        if (raw == QLatin1String(entry.raw))
            return entry.reason;
    }
    return std::nullopt;
}

QString transportMarker() { return QStringLiteral("NetworkError"); }

QString descriptiveText(const std::exception& error)
{
    // The prefix is what makes the classification work: a description "timed out" becomes
    // "NetworkError: timed out", which contains the marker "networkerror" once lower-cased.
    if (auto network = dynamic_cast<const Vorix::NetworkError*>(&error))
        return transportMarker() + QStringLiteral(": ") + network->description();
    if (auto vorix = dynamic_cast<const Vorix::VorixError*>(&error))
        return vorix->description();
    return QString::fromUtf8(error.what());
}

Reason reason(const QString& errorText, Context context)
{
    const QString text = errorText.toLower();
    for (const auto& marker : markers) {
        if (text.contains(QLatin1String(marker.text)))
            return marker.reason;
    }
    // Checked after all markers, so a more specific code in the same text wins. "HTTP 401" alone
    // means invalidCredentials while signing in, but generic in the register_ context.
    if (context == Context::signIn && text.contains(QLatin1String("http 401")))
        return Reason::invalidCredentials;
    return Reason::generic;
}

Reason reason(const std::exception& error, Context context)
{
    return reason(descriptiveText(error), context);
}

QString englishMessage(Reason reason) { return QString::fromUtf8(info(reason).message); }

QString message(Reason reason) { return VorixL10n::text(info(reason).key); }

QString displayText(const QString& lastError)
{
    static const std::pair<const char*, VorixL10n::Key> controllerReasons[] = {
        { "Session expired", VorixL10n::Key::authErrorSessionExpired },
        { "Auth API is not configured", VorixL10n::Key::authErrorNotConfigured },
        { "Cannot refresh: not configured", VorixL10n::Key::authErrorCannotRefresh },
        { "Dev login disabled by backend", VorixL10n::Key::authErrorDevLoginDisabled },
    };
    for (const auto& [english, key] : controllerReasons) {
        // The whole text must match, including case; "Session expired." with a full stop would
        // fall through and be returned unchanged.
        if (lastError == QLatin1String(english))
            return VorixL10n::text(key);
    }
    for (const Reason reason : { Reason::invalidCredentials, Reason::emailAlreadyRegistered,
             Reason::registrationNotAllowed, Reason::validationError, Reason::authUnavailable,
             Reason::networkUnreachable, Reason::generic }) {
        // Finds the reason by its English sentence, so the sentences in `reasons` must stay
        // distinct, and `lastError` must hold exactly what englishMessage() returned.
        if (lastError == englishMessage(reason))
            return message(reason);
    }
    return lastError;
}

// Tests for NoAnswerError before classifying, since no Reason stands for that case and the text
// search would replace it with one of the others.
QString message(const std::exception& error, Context context)
{
    // Sent whole, but no answer came (in time): the backend is there, it did not answer.
    if (dynamic_cast<const Vorix::NoAnswerError*>(&error))
        return VorixL10n::text(VorixL10n::Key::authErrorNoAnswer);
    return message(reason(error, context));
}

} // namespace AuthErrorMapping
