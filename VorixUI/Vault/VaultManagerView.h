#pragma once

#include "Core/Vault/VaultCredential.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class VaultAuditView;
class VaultEnrollmentSheet;
class VaultManagementController;
class VorixBadge;
class VorixIconButton;
class VorixLabel;
class VorixLazyColumn;
class VorixOutOfDateNotice;
class VorixPrimaryButton;
class VorixSearchField;
class VorixSecondaryButton;
class VorixSheet;

// The vault page: which backend and slot the vault belongs to, its health, the stored
// credentials with a search over them, revocation after a confirmation, and the enrolment and
// audit sheets. It shows only metadata, never a secret, and acts only through the controller.
// Each time it is shown it refreshes the controller. It adds no scroll area of its own.
class VaultManagerView : public QWidget
{
    Q_OBJECT
public:
    explicit VaultManagerView(VaultManagementController* controller, QWidget* parent = nullptr);

    VaultManagementController* controller() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const std::optional<QString>& pendingRevokeID() const { return m_pendingRevokeID; }

    // The row's revoke button: remembers the id and asks for confirmation.
    void requestRevoke(const QString& id);
    // The confirmation's two answers.
    void confirmRevoke();
    void cancelRevoke();

    VaultEnrollmentSheet* enrollmentSheet() const;
    VaultAuditView* auditSheet() const;
    VorixSheet* revokeAlert() const;
    void openEnrollment();
    void openAudit();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Builds the rows anew only when what they show changed: a refresh that brings the same
    // list keeps every row, and the control with the focus, as it is.
    void rebuildCredentials();
    // The row of the credential at `index` of the list shown.
    QWidget* makeRow(qsizetype index, QWidget* parent);
    void updateRevokeButtons();
    // False while the list may be out of date (its last load failed, or the backend is away):
    // nothing is added or revoked then, since the change could not reach the vault.
    bool canChangeCredentials() const;
    void updateTexts();

    QPointer<VaultManagementController> m_controller;
    QString m_searchText;
    std::optional<QString> m_pendingRevokeID;
    QPointer<VaultEnrollmentSheet> m_enrollment;
    QPointer<VaultAuditView> m_audit;
    QPointer<VorixSheet> m_revokeAlert;

    VorixLabel* m_title = nullptr;
    VorixBadge* m_healthBadge = nullptr;
    QWidget* m_scope = nullptr;
    VorixLabel* m_scopeTitle = nullptr;
    QWidget* m_baseChip = nullptr;
    VorixLabel* m_baseChipText = nullptr;
    QWidget* m_slotChip = nullptr;
    VorixLabel* m_slotChipText = nullptr;
    VorixLabel* m_scopeHelper = nullptr;
    QWidget* m_errorNotice = nullptr;
    VorixLabel* m_errorText = nullptr;
    VorixOutOfDateNotice* m_outOfDate = nullptr;
    QWidget* m_searchRow = nullptr;
    VorixSearchField* m_search = nullptr;
    VorixIconButton* m_clearSearch = nullptr;
    QWidget* m_empty = nullptr;
    VorixLabel* m_emptyTitle = nullptr;
    VorixLabel* m_emptyHelper = nullptr;
    QWidget* m_list = nullptr;
    VorixLabel* m_headerService = nullptr;
    VorixLabel* m_headerUsername = nullptr;
    VorixLabel* m_searchEmpty = nullptr;
    VorixLazyColumn* m_rows = nullptr;
    // The credentials shown (the search applied).
    QList<VaultCredential> m_shown;
    // What the rows show, one entry a row; rows showing the same are kept as they are.
    QStringList m_shownRows;
    VorixPrimaryButton* m_enroll = nullptr;
    VorixSecondaryButton* m_auditButton = nullptr;
    VorixLabel* m_loading = nullptr;
};
