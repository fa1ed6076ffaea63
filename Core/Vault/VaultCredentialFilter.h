#pragma once

#include "Core/Vault/VaultCredential.h"

#include <QList>

namespace VaultCredentialFilter {

// The credentials whose service, username or notes contain the search text (blanks and tabs at
// its ends removed), compared in lower case; all of them for an empty search. Order is kept.
QList<VaultCredential> filtered(const QList<VaultCredential>& credentials, const QString& search);

} // namespace VaultCredentialFilter
