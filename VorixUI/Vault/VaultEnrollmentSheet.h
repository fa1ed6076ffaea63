#pragma once

#include "VorixUI/Controls/VorixSheet.h"

#include <QPointer>

#include <functional>

class VaultManagementController;
class VaultTextField;
struct VaultEnrollmentForm;

// The sheet in which the user stores one new credential: service, username, password, optional
// notes and rotation period. The password is handed to the controller once and wiped from the
// field whatever the outcome. It writes as every sheet does (VorixSheet::closeOnceSaved): Save is
// busy while the credential is on its way, and a failure keeps the sheet open and says why.
class VaultEnrollmentSheet : public VorixSheet
{
    Q_OBJECT
public:
    VaultEnrollmentSheet(VaultManagementController* controller, std::function<void()> onDismiss,
        QWidget* parent = nullptr);

    VaultEnrollmentForm form() const;
    VaultTextField* serviceField() const { return m_service; }
    VaultTextField* usernameField() const { return m_username; }
    VaultTextField* passwordField() const { return m_password; }
    VaultTextField* notesField() const { return m_notes; }
    VaultTextField* rotationField() const { return m_rotation; }

    // Stores what the form holds, when it can be submitted and nothing is on its way.
    void save();
    void cancel();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();
    void updateState();

    QPointer<VaultManagementController> m_controller;
    std::function<void()> m_onDismiss;
    VaultTextField* m_service = nullptr;
    VaultTextField* m_username = nullptr;
    VaultTextField* m_password = nullptr;
    VaultTextField* m_notes = nullptr;
    VaultTextField* m_rotation = nullptr;
    class VorixSecondaryButton* m_cancel = nullptr;
    class VorixPrimaryButton* m_save = nullptr;
};
