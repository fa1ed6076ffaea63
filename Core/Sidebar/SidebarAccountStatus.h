#pragma once

#include <QString>

struct AuthState;

// What the sidebar's status row and account footer show of the signed-in state.
struct SidebarAccountStatus
{
    // The backend's host, or an em dash when the base URL has none.
    QString hostText;
    // Signed in with a base URL.
    bool isConnected = false;
    // The e-mail address, else the profile's display name.
    QString accountName;
    bool isStaff = false;

    static SidebarAccountStatus from(const AuthState& state);
    // The host of an absolute URL, or an em dash.
    static QString hostOf(const QString& baseURL);

    bool operator==(const SidebarAccountStatus&) const = default;
};
