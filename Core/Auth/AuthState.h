#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The signed-in session as views see it. The root view shows the signed-in content only when
// `authenticated` is true and `loading` is false.
struct AuthState
{
    std::optional<QString> token; // bearer access token; absent when signed out
    std::optional<QString> email; // typed at sign-in, or what the backend reported
    std::optional<QString> owner; // the backend's owner identifier for the user
    bool isStaff = false;
    QStringList roles;
    bool authenticated = false;
    bool loading = false; // an authentication step is running
    QString baseURL; // the backend base URL, as configured or typed
    bool devMode = false; // opened by development sign-in
    std::optional<QString> lastError; // the last authentication failure, for the login view

    bool operator==(const AuthState&) const = default;

    // The state every reset returns to: signed out, nothing loading, the base URL kept.
    static AuthState signedOut(const QString& baseURL)
    {
        AuthState state;
        state.baseURL = baseURL;
        return state;
    }
};
