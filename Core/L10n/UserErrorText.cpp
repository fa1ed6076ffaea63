#include "Core/L10n/UserErrorText.h"

#include "Core/L10n/VorixL10n.h"

#include "API/Generated/ClientError.h"
#include "API/VorixAPIError.h"
#include "Support/AnswerTooLargeError.h"
#include "Support/NoAnswerError.h"
#include "Support/RedirectError.h"
#include "Support/VorixError.h"

#include <QRegularExpression>

using VorixL10n::Key;

namespace {

// "HTTP 402 ..." as the hand-written clients describe a status they could not use.
int statusIn(const QString& description)
{
    static const QRegularExpression status(QStringLiteral("^HTTP (\\d{3})\\b"));
    const QRegularExpressionMatch match = status.match(description.trimmed());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

UserErrorMessage message(Key key) { return UserErrorMessage::keyed(key); }

UserErrorMessage unexpected() { return message(Key::errorUnexpected); }

// A request that never produced a whole answer: "Could not reach" only when nothing of it left,
// since the backend may have acted on a write written whole, and the user must not simply send it
// again. A read written whole changed nothing: it only says that its answer did not come.
UserErrorMessage transportFailure(const Vorix::NetworkError& error)
{
    const auto* noAnswer = dynamic_cast<const Vorix::NoAnswerError*>(&error);
    if (!noAnswer)
        return message(Key::errorUnreachable);
    return message(noAnswer->isWrite() ? Key::errorNoAnswer : Key::errorNoAnswerRead);
}

// Redirects the client did not follow to an answer: the service answered, elsewhere or in a
// circle.
UserErrorMessage redirectFailure(const Vorix::RedirectError& error)
{
    return message(error.kind() == Vorix::RedirectError::Kind::loop ? Key::errorRedirectLoop
                                                                    : Key::errorRedirectedAway);
}

} // namespace

namespace UserErrorText {

UserErrorMessage explainStatus(int status)
{
    switch (status) {
    case 401:
    case 403:
        return message(Key::errorSignedOut);
    case 402:
        return message(Key::errorPayment);
    case 404:
    case 410:
        return message(Key::errorNotFound);
    case 400:
    case 409:
    case 413:
    case 422:
        return message(Key::errorRejected);
    case 408:
    case 429:
        return message(Key::errorBusy);
    default:
        break;
    }
    return status >= 500 && status <= 599 ? message(Key::errorServer) : unexpected();
}

UserErrorMessage explain(const std::exception& error)
{
    if (const auto* network = dynamic_cast<const Vorix::NetworkError*>(&error))
        return transportFailure(*network);
    if (dynamic_cast<const Vorix::AnswerTooLargeError*>(&error))
        return message(Key::errorTooLarge);
    if (const auto* redirect = dynamic_cast<const Vorix::RedirectError*>(&error))
        return redirectFailure(*redirect);
    if (const auto* client = dynamic_cast<const Vorix::OpenAPI::ClientError*>(&error)) {
        if (client->underlyingError()) {
            try {
                std::rethrow_exception(client->underlyingError());
            } catch (const Vorix::NetworkError& network) {
                return transportFailure(network);
            } catch (const Vorix::AnswerTooLargeError&) {
                return message(Key::errorTooLarge);
            } catch (const Vorix::RedirectError& redirect) {
                return redirectFailure(redirect);
            } catch (...) {
            }
        }
        if (client->context().response)
            return explainStatus(client->context().response->status);
        return unexpected();
    }
    if (const auto* api = dynamic_cast<const Vorix::VorixAPIError*>(&error)) {
        if (api->kind() == Vorix::VorixAPIError::Kind::invalidServerURL)
            return message(Key::errorUnreachable);
        // The wrappers' word for the service's documented 422: it refused what was sent.
        if (api->text() == QLatin1String("validation_error"))
            return explainStatus(422);
        const int status = statusIn(api->text());
        return status ? explainStatus(status) : unexpected();
    }
    if (const auto* vorix = dynamic_cast<const Vorix::VorixError*>(&error)) {
        if (const int status = statusIn(vorix->description()))
            return explainStatus(status);
    }
    return unexpected();
}

bool isBareCode(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9]+(_[A-Za-z0-9]+)+$"));
    return code.match(text.trimmed()).hasMatch();
}

QString actionFailed(VorixL10n::Key what, const QString& reason)
{
    return VorixL10n::text(what, { { u"reason", reason } });
}

UserErrorMessage explain(const std::exception_ptr& error)
{
    if (!error)
        return unexpected();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return explain(e);
    } catch (...) {
    }
    return unexpected();
}

QString forStatus(int status) { return explainStatus(status).text(); }

QString describe(const std::exception& error) { return explain(error).text(); }

QString describe(const std::exception_ptr& error) { return explain(error).text(); }

} // namespace UserErrorText
