#pragma once

#include "VorixUI/Controls/VorixSheet.h"

#include <QPointer>

#include <functional>

class QScrollArea;
class QTimer;
class QVBoxLayout;
class VaultManagementController;
class VorixLabel;
class VorixSecondaryButton;

// The sheet that lists the vault's audit entries of the controller's last refresh: the action,
// the resource and how long ago. It only reads; Close hands back to the manager view. The times
// are kept current while it is shown.
class VaultAuditView : public VorixSheet
{
    Q_OBJECT
public:
    VaultAuditView(VaultManagementController* controller, std::function<void()> onDismiss,
        QWidget* parent = nullptr);

    // Rebuilds the rows from the controller's entries, times measured from its clock.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<VaultManagementController> m_controller;
    std::function<void()> m_onDismiss;
    VorixSecondaryButton* m_close = nullptr;
    VorixLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QTimer* m_tick = nullptr;
};
