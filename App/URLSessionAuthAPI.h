#pragma once

#include "Core/Auth/AuthAPIClient.h"

#include "API/VorixURLSessionAPI.h"

// The authentication calls over the backend client, for one base URL and an optional fixed token.
// Like the authentication wrapper of the generated client it never refreshes (a 401 on the
// refresh call must not wait for itself) and reports every answer other than the documented
// success as VorixAPIError "validation_error" (a documented 422) or "HTTP <status>".
class URLSessionAuthAPI : public AuthAPIClient
{
public:
    URLSessionAuthAPI(const QUrl& baseURL, std::optional<QString> token, Vorix::CancelToken cancel);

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
    // Sends one request and returns the JSON object of an answer with `successStatus`.
    QCoro::Task<QJsonObject> call(QByteArray verb, QString path, std::optional<QJsonObject> body,
        int successStatus, bool documents422) const;

    Vorix::VorixURLSessionAPI m_client;
    std::optional<QString> m_token;
    Vorix::CancelToken m_cancel;
};
