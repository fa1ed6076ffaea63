/*
 * Derives what the sidebar shows of the account from an AuthState in one step, keeping no state of
 * its own.
 */
#include "SidebarAccountStatus.h"

#include "Core/Auth/AuthState.h"
#include "Core/L10n/VorixL10n.h"

#include <QUrl>

QString SidebarAccountStatus::hostOf(const QString& baseURL)
{
    // "example.com/api" has no scheme, so it parses as a bare path without a host and gives the
    // dash.
    const QUrl url(baseURL, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return QStringLiteral("\u2014");
}

SidebarAccountStatus SidebarAccountStatus::from(const AuthState& state, bool backendUnreachable)
{
    SidebarAccountStatus status;
    status.hostText = hostOf(state.baseURL);
    status.isConnected = state.authenticated && !state.baseURL.isEmpty();
    // Built on isConnected, so a signed-out state is not reported as offline.
    status.isOffline = status.isConnected && backendUnreachable;
    status.accountName = state.email && !state.email->isEmpty()
        ? *state.email
        : VorixL10n::text(VorixL10n::Key::profileDisplayName);
    status.isStaff = state.isStaff;
    return status;
}
