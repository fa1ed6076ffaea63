#pragma once

#include "Core/Vault/VaultAuditEntry.h"
#include "Core/Vault/VaultHealthSummary.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QList>

// The three read-only views of the user's vault. Operations run on the main thread, may overlap,
// and fail with the error of their request; a cancelled token aborts the request.
class VaultReadOnlyProviding
{
public:
    virtual ~VaultReadOnlyProviding() = default;

    virtual QCoro::Task<VaultHealthSummary> fetchHealth(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<VaultSettingsSummary> fetchSettings(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<VaultAuditEntry>> fetchAudit(Vorix::CancelToken cancel = {}) = 0;
};
