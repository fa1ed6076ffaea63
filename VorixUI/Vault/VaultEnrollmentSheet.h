#pragma once

#include "VorixUI/Controls/VorixSheet.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class VaultManagementController;
class VaultTextField;
struct VaultEnrollmentForm;

// The sheet in which the user stores one new credential: service, username, password, optional
// notes and rotation period. The password is handed to the controller once and wiped from the
// field whatever the outcome; a failure keeps the sheet open (the manager shows the error).
class VaultEnrollmentSheet : public VorixSheet
{
    Q_OBJECT
public:
    VaultEnrollmentSheet(VaultManagementController* controller, std::function<void()> onDismiss,
        QWidget* parent = nullptr);

    VaultEnrollmentForm form() const;
    bool isInFlight() const { return m_inFlight; }
    VaultTextField* serviceField() const { return m_service; }
    VaultTextField* usernameField() const { return m_username; }
    VaultTextField* passwordField() const { return m_password; }
    VaultTextField* notesField() const { return m_notes; }
    VaultTextField* rotationField() const { return m_rotation; }

    QCoro::Task<void> save();
    void cancel();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();
    void updateState();

    QPointer<VaultManagementController> m_controller;
    std::function<void()> m_onDismiss;
    bool m_inFlight = false;
    VaultTextField* m_service = nullptr;
    VaultTextField* m_username = nullptr;
    VaultTextField* m_password = nullptr;
    VaultTextField* m_notes = nullptr;
    VaultTextField* m_rotation = nullptr;
    class VorixSecondaryButton* m_cancel = nullptr;
    class VorixPrimaryButton* m_save = nullptr;
};
