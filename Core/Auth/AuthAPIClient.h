#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The backend calls of signing in and keeping a session, as the authentication controller needs
// them. The application implements it over the generated client's authentication wrapper; one
// instance serves one base URL and, when built with a token, sends it as the bearer credential.
// Every call throws on failure; the error's text says what happened ("validation_error",
// "HTTP 401", a transport failure's message), which the controller classifies.
class AuthAPIClient
{
public:
    // A token issued by the backend (sign-in, registration, development sign-in, refresh).
    struct Grant
    {
        QString accessToken;
        QString owner;
        bool operator==(const Grant&) const = default;
    };

    // What the backend says about the signed-in user.
    struct Me
    {
        std::optional<QString> owner;
        std::optional<QString> email;
        bool isStaff = false;
        QStringList roles;
        bool authenticated = true;
        bool operator==(const Me&) const = default;
    };

    // The backend's answer to the client-compatibility check, kept whole.
    struct ClientCompat
    {
        std::optional<QString> minVersion;
        std::optional<QString> recommendedVersion;
        std::optional<QString> banner;
        bool blocked = false;
        bool operator==(const ClientCompat&) const = default;
    };

    struct DevConfig
    {
        bool enabled = false;
        QStringList allowedEmails;
        bool operator==(const DevConfig&) const = default;
    };

    virtual ~AuthAPIClient() = default;

    virtual QCoro::Task<Grant> login(QString email, QString password) = 0;
    virtual QCoro::Task<Grant> registerAccount(QString email, QString password) = 0;
    virtual QCoro::Task<Grant> refresh() = 0;
    virtual QCoro::Task<Me> me() = 0;
    virtual QCoro::Task<ClientCompat> clientCompat() = 0;
    virtual QCoro::Task<DevConfig> devConfig() = 0;
    virtual QCoro::Task<Grant> devLoginEmail(QString email) = 0;
};
