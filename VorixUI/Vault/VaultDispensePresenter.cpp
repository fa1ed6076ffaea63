/*
 * Mirrors the head of the controller's queue in a single sheet. The constructor and each
 * pendingDispensesChanged signal run sync, which compares the first request's id with the one last
 * shown and then leaves, replaces or closes the sheet. The destructor closes a sheet still open.
 */
#include "VaultDispensePresenter.h"

#include "Core/Vault/UserPresenceVerifier.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"

VaultDispensePresenter::VaultDispensePresenter(VaultManagementController* controller,
    std::shared_ptr<UserPresenceVerifier> verifier, QWidget* host)
    : QObject(host)
    , m_controller(controller)
    , m_verifier(std::move(verifier))
    , m_host(host)
{
    if (m_controller) {
        connect(m_controller, &VaultManagementController::pendingDispensesChanged, this,
            &VaultDispensePresenter::sync);
    }
    // A request may already be waiting, and no signal would announce it.
    sync();
}

VaultDispensePresenter::~VaultDispensePresenter()
{
    if (m_sheet)
        m_sheet->closeFromPresenter();
}

void VaultDispensePresenter::sync()
{
    std::optional<VaultDispensePrompt> first;
    if (m_controller && !m_controller->pendingDispenses().isEmpty())
        first = m_controller->pendingDispenses().constFirst();
    const std::optional<QString> firstID = first ? std::optional(first->id) : std::nullopt;
    // Requests queued behind the shown one leave the first id unchanged, so the user's open sheet
    // is not disturbed.
    if (m_sheet && firstID == m_shownID)
        return;
    const bool closing = m_sheet;
    if (m_sheet) {
        // deleteLater through WA_DeleteOnClose: the sheet's own click may be what got us here.
        m_sheet->closeFromPresenter();
        // Deletion is deferred, so the QPointer would still point at the closed sheet.
        m_sheet = nullptr;
    }
    m_shownID = firstID;
    if (!first) {
        if (closing)
            Q_EMIT sheetClosed();
        return;
    }
    m_sheet = new VaultDispenseAuthorizationSheet(m_controller, *first, m_verifier, m_host);
    m_sheet->open();
}
