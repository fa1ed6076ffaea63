/*
 * Checks how authentication failures become a small set of reasons, and how each reason becomes a
 * stored code and a sentence for the user. Free text is classified by the markers it contains,
 * with the sign-in or registration context as a second input, while typed errors are passed in
 * directly. A reason then leads to a raw string, an English message and a localised text. The last
 * test goes from stored English back to the current language, and for that it changes the
 * process-wide locale setting, which it must put back.
 */
#include "Core/Auth/AuthErrorMapping.h"

#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/VorixError.h"

#include <gtest/gtest.h>

using AuthErrorMapping::Context;
using AuthErrorMapping::Reason;

namespace {

// One error text with the reason expected in each context. Both are spelled out because the same
// text may mean different things: "HTTP 401" is a wrong password at sign-in but only a generic
// failure at registration, the one row here where the two differ.
struct Case
{
    const char* text;
    Reason signIn;
    Reason registering;
};

} // namespace

// Pins the precedence between markers as well as the markers themselves. Reordering the checks in
// the mapping can break the rows that contain two markers even when every single-marker row still
// passes.
TEST(AuthErrorMapping, MarkersAreTestedInOrderOnTheLowerCasedText)
{
    // Among the 5xx rows only 503 means the service is unavailable; 500, 502 and 504 stay generic.
    // The upper-case rows pass only if matching ignores case. In "invalid_credentials with HTTP
    // 409" the first marker must be tested before the 409 one, or the result would be
    // emailAlreadyRegistered.
    const Case cases[] = {
        { "unexpectedAuthResponse(HTTP 401)", Reason::invalidCredentials, Reason::generic },
        { "unexpectedAuthResponse(HTTP 403)", Reason::registrationNotAllowed,
            Reason::registrationNotAllowed },
        { "unexpectedAuthResponse(HTTP 409)", Reason::emailAlreadyRegistered,
            Reason::emailAlreadyRegistered },
        { "unexpectedAuthResponse(validation_error)", Reason::validationError,
            Reason::validationError },
        { "HTTP 422", Reason::validationError, Reason::validationError },
        { "HTTP 500", Reason::generic, Reason::generic },
        { "HTTP 502", Reason::generic, Reason::generic },
        { "HTTP 503", Reason::authUnavailable, Reason::authUnavailable },
        { "HTTP 504", Reason::generic, Reason::generic },
        { "detail: AUTH_UNAVAILABLE", Reason::authUnavailable, Reason::authUnavailable },
        { "INVALID_CREDENTIALS", Reason::invalidCredentials, Reason::invalidCredentials },
        { "user_inactive", Reason::invalidCredentials, Reason::invalidCredentials },
        { "email_already_registered", Reason::emailAlreadyRegistered,
            Reason::emailAlreadyRegistered },
        { "registration_not_allowed", Reason::registrationNotAllowed,
            Reason::registrationNotAllowed },
        // Earlier markers win.
        { "validation_error after HTTP 401", Reason::validationError, Reason::validationError },
        { "invalid_credentials with HTTP 409", Reason::invalidCredentials,
            Reason::invalidCredentials },
        { "HTTP 503 from NSURLErrorDomain", Reason::authUnavailable, Reason::authUnavailable },
        { "Error Domain=NSURLErrorDomain Code=-1001 timed out", Reason::networkUnreachable,
            Reason::networkUnreachable },
        { "NetworkError: Operation timed out", Reason::networkUnreachable,
            Reason::networkUnreachable },
        { "Could not connect to the server", Reason::networkUnreachable,
            Reason::networkUnreachable },
        { "Connection refused", Reason::networkUnreachable, Reason::networkUnreachable },
        { "A server with the specified hostname could not be resolved", Reason::networkUnreachable,
            Reason::networkUnreachable },
        // Only the platform's marker makes a time-out a network failure.
        { "The request timed out.", Reason::generic, Reason::generic },
        { "TokenStoreError.unexpectedStatus(5): No keyring daemon", Reason::generic,
            Reason::generic },
        { "", Reason::generic, Reason::generic },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The text is streamed into both expectations so that a failure names its row; EXPECT lets
        // the remaining rows run.
        EXPECT_EQ(AuthErrorMapping::reason(text, Context::signIn), c.signIn) << c.text;
        EXPECT_EQ(AuthErrorMapping::reason(text, Context::register_), c.registering) << c.text;
    }
}

TEST(AuthErrorMapping, TransportFailuresAreNetworkUnreachableWhateverTheirMessage)
{
    // The message holds none of the network phrases from the table above, so the expected reason
    // cannot come from its wording.
    const Vorix::NetworkError timeout(
        Vorix::NetworkError::Code::timedOut, QStringLiteral("Operation canceled"));
    EXPECT_EQ(AuthErrorMapping::reason(timeout, Context::signIn), Reason::networkUnreachable);
    EXPECT_EQ(AuthErrorMapping::message(timeout, Context::register_),
        QStringLiteral("Could not reach Vorix. Check the backend URL and your network."));

    // An error that is not a NetworkError and whose text carries no known marker falls back to
    // generic.
    const Vorix::VorixError keychain(QStringLiteral("secret service is locked"));
    EXPECT_EQ(AuthErrorMapping::reason(keychain, Context::signIn), Reason::generic);
}

TEST(AuthErrorMapping, ReasonsHaveRawValuesAndMessages)
{
    const struct
    {
        Reason reason;
        const char* raw;
        const char* message;
        // Localisation key, spelled differently from the raw value: "auth.errorEmailTaken" against
        // "auth.email_already_registered". A new reason needs both.
        const char* key;
    } table[] = {
        { Reason::invalidCredentials, "auth.invalid_credentials", "Email or password is incorrect.",
            "auth.errorInvalidCredentials" },
        { Reason::emailAlreadyRegistered, "auth.email_already_registered",
            "This email is already registered. Try signing in instead.", "auth.errorEmailTaken" },
        { Reason::registrationNotAllowed, "auth.registration_not_allowed",
            "Registration is not allowed for this email.", "auth.errorRegistrationNotAllowed" },
        { Reason::validationError, "auth.validation_error",
            "Some fields look wrong. Double-check and try again.", "auth.errorValidation" },
        { Reason::authUnavailable, "auth.auth_unavailable",
            "The Vorix backend is starting up. Try again in a moment.",
            "auth.errorAuthUnavailable" },
        { Reason::networkUnreachable, "auth.network_unreachable",
            "Could not reach Vorix. Check the backend URL and your network.",
            "auth.errorNetworkUnreachable" },
        { Reason::generic, "auth.generic_error", "Something went wrong. Try again.",
            "auth.errorGeneric" },
    };
    for (const auto& row : table) {
        EXPECT_EQ(AuthErrorMapping::toRaw(row.reason), QString::fromUtf8(row.raw));
        // Round trip: the raw value must parse back to the same reason. An empty optional never
        // equals a reason, so an unrecognised string fails here.
        EXPECT_EQ(AuthErrorMapping::fromRaw(QString::fromUtf8(row.raw)), row.reason);
        EXPECT_EQ(AuthErrorMapping::englishMessage(row.reason), QString::fromUtf8(row.message));
        // Shown in the user's language; the English text is the en-US entry of the table.
        const auto key = VorixL10n::keyFromRaw(QString::fromUtf8(row.key));
        // ASSERT rather than EXPECT, because the key is dereferenced just below; a missing key
        // ends the test at this row.
        ASSERT_TRUE(key) << row.key;
        EXPECT_EQ(AuthErrorMapping::message(row.reason), VorixL10n::text(*key));
        EXPECT_EQ(VorixL10n::text(*key, VorixLocale::enUS), QString::fromUtf8(row.message));
    }
    // A localisation key is not a raw value, so parsing it must give no reason instead of falling
    // back to generic.
    EXPECT_EQ(AuthErrorMapping::fromRaw(QStringLiteral("auth.errorGeneric")), std::nullopt);
}

// The controller keeps its failures in English; the sign-in screen reads each in the language
// the user picked, the controller's own four reasons included.
TEST(AuthErrorMapping, LastErrorsReadInTheCurrentLanguage)
{
    // The setting is a singleton shared by the whole test process, so the texts are collected
    // first, while Spanish is active.
    LocaleSetting::instance().setLocale(VorixLocale::esES);
    const QStringList shown {
        AuthErrorMapping::displayText(QStringLiteral("Session expired")),
        AuthErrorMapping::displayText(QStringLiteral("Auth API is not configured")),
        AuthErrorMapping::displayText(QStringLiteral("Cannot refresh: not configured")),
        AuthErrorMapping::displayText(QStringLiteral("Dev login disabled by backend")),
        AuthErrorMapping::displayText(
            AuthErrorMapping::englishMessage(Reason::networkUnreachable)),
        AuthErrorMapping::displayText(QStringLiteral("HTTP 500 from the proxy")),
    };
    // Reset before comparing. The expected network text names esES explicitly, so it does not
    // depend on the current locale.
    LocaleSetting::instance().followSystem();
    // Text with no translation, such as the proxy error, must come back unchanged. The parentheses
    // around the list keep the macro from splitting it at its commas.
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("La sesión ha caducado"),
            QStringLiteral("La API de autenticación no está configurada"),
            QStringLiteral("No se puede renovar: no está configurado"),
            QStringLiteral("El servidor ha desactivado el inicio de sesión de desarrollo"),
            VorixL10n::text(VorixL10n::Key::authErrorNetworkUnreachable, VorixLocale::esES),
            QStringLiteral("HTTP 500 from the proxy") }));
}
