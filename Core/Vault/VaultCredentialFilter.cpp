/*
 * Narrows a credential list to those whose service, user name or notes contain the search text,
 * ignoring case and keeping the order.
 */
#include "VaultCredentialFilter.h"

#include "Core/Vault/VaultEnrollmentForm.h"

namespace VaultCredentialFilter {

QList<VaultCredential> filtered(const QList<VaultCredential>& credentials, const QString& search)
{
    // " Mail " becomes "mail" and finds "Webmail"; a search of blanks alone returns the full list.
    const QString query = trimBlanks(search).toLower();
    if (query.isEmpty())
        return credentials;
    QList<VaultCredential> kept;
    for (const VaultCredential& credential : credentials) {
        if (credential.service.toLower().contains(query)
            || credential.username.toLower().contains(query)
            || (credential.notes && credential.notes->toLower().contains(query)))
            kept.append(credential);
    }
    return kept;
}

} // namespace VaultCredentialFilter
