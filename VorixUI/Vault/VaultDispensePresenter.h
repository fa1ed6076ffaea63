#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QWidget;
class UserPresenceVerifier;
class VaultDispenseAuthorizationSheet;
class VaultManagementController;

// Shows the first waiting request of a vault controller as a dispense sheet over `host`, the
// whole window, whatever page is showing. A new first request closes the shown sheet and opens a
// fresh one; an empty queue closes it. Only the controller's queue decides: the sheet cannot
// close itself. Main thread.
class VaultDispensePresenter : public QObject
{
    Q_OBJECT
public:
    VaultDispensePresenter(VaultManagementController* controller,
        std::shared_ptr<UserPresenceVerifier> verifier, QWidget* host);
    ~VaultDispensePresenter() override;

    VaultDispenseAuthorizationSheet* currentSheet() const { return m_sheet; }

Q_SIGNALS:
    // The shown sheet was closed: its request was answered or has gone.
    void sheetClosed();

private:
    void sync();

    QPointer<VaultManagementController> m_controller;
    std::shared_ptr<UserPresenceVerifier> m_verifier;
    QPointer<QWidget> m_host;
    QPointer<VaultDispenseAuthorizationSheet> m_sheet;
    std::optional<QString> m_shownID;
};
