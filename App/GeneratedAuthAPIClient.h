#pragma once

#include "Core/Auth/AuthAPIClient.h"

#include "Support/CancelToken.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace Vorix {
class AuthAPI;
}

// The authentication calls of the controller over the generated client's authentication wrapper,
// for one base URL and an optional fixed token. The wrapper's client never refreshes (a 401 on the
// refresh call must not wait for itself) and reports every answer other than the documented
// success as VorixAPIError "validation_error" (a documented 422) or "HTTP <status>". A transport
// failure or a cancellation reaches the controller as the error underneath the client's error, so
// the controller can tell "backend unreachable" from "backend said no".
class GeneratedAuthAPIClient : public AuthAPIClient
{
public:
    // Every call fails once it has taken `deadline` in all: the user waits for each of them.
    GeneratedAuthAPIClient(const QUrl& baseURL, std::optional<QString> token,
        Vorix::CancelToken cancel, std::chrono::milliseconds deadline);
    GeneratedAuthAPIClient(
        const QUrl& baseURL, std::optional<QString> token, Vorix::CancelToken cancel);
    ~GeneratedAuthAPIClient() override;

    // The application's factory: nothing for a base URL that VorixBaseURL refuses.
    static std::unique_ptr<AuthAPIClient> make(const QString& baseURL,
        const std::optional<QString>& token, const Vorix::CancelToken& cancel);

    QCoro::Task<Grant> login(QString email, QString password) override;
    QCoro::Task<Grant> registerAccount(QString email, QString password) override;
    QCoro::Task<Grant> refresh() override;
    QCoro::Task<Me> me() override;
    QCoro::Task<ClientCompat> clientCompat() override;
    QCoro::Task<DevConfig> devConfig() override;
    QCoro::Task<Grant> devLoginEmail(QString email) override;

private:
    // Held apart so that users of this header do not compile the whole generated client.
    std::unique_ptr<Vorix::AuthAPI> m_api;
};
