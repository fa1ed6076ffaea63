#pragma once

#include "VorixUI/Controls/VorixSheet.h"

#include "Core/Vault/VaultAuditEntry.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <functional>

class QScrollArea;
class QTimer;
class VaultManagementController;
class VorixLazyColumn;
class VorixLabel;
class VorixSecondaryButton;

// The sheet that lists the vault's audit entries of the controller's last refresh: the action,
// the resource and how long ago. It only reads; Close hands back to the manager view. The times
// are kept current while it is shown. Only the entries in view have rows: a long audit costs what
// a screenful costs, and a refresh rebuilds only the rows whose text changed.
class VaultAuditView : public VorixSheet
{
    Q_OBJECT
public:
    VaultAuditView(VaultManagementController* controller, std::function<void()> onDismiss,
        QWidget* parent = nullptr);

    // Shows the controller's entries, times measured from its clock.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the row of the entry at `index` shows, a line per text.
    QStringList rowTexts(qsizetype index) const;
    QWidget* makeRow(qsizetype index, QWidget* parent) const;

    QPointer<VaultManagementController> m_controller;
    std::function<void()> m_onDismiss;
    VorixSecondaryButton* m_close = nullptr;
    VorixLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    VorixLazyColumn* m_rows = nullptr;
    QList<VaultAuditEntry> m_entries;
    QDateTime m_now;
    QTimer* m_tick = nullptr;
};
