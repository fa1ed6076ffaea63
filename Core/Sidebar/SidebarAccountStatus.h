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
    // Signed in, but the last request found no backend: the status says so instead of running.
    bool isOffline = false;
    // The e-mail address, else the profile's display name.
    QString accountName;
    bool isStaff = false;

    // `backendUnreachable`: the last request that reached for the backend found none.
    static SidebarAccountStatus from(const AuthState& state, bool backendUnreachable = false);
    // The host of an absolute URL, or an em dash.
    static QString hostOf(const QString& baseURL);

    bool operator==(const SidebarAccountStatus&) const = default;
};
