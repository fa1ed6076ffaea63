#pragma once

#include "Core/Vault/TrustWindowOption.h"
#include "Core/Vault/VaultDispensePrompt.h"

#include "Support/CancelToken.h"

#include "VorixUI/Controls/VorixSheet.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class QComboBox;
class QTimer;
class QWidget;
class UserPresenceVerifier;
class VaultManagementController;
class VorixLabel;
class VorixPrimaryButton;
class VorixSecondaryButton;

// The sheet in which the user decides on one request of the agent: deny it, allow it once, or
// allow it and trust the same use for a while. An approval first needs the system's presence
// check; where the system cannot ask, the sheet asks itself, deliberately (Cancel is the default,
// the release button wakes after a second), and it never approves on its own. A denial needs no
// check. The decision goes through the controller, which takes the request off its queue; the
// presenter then closes this sheet. Escape and Return do nothing; the sheet can be put away
// without a decision only when the request has expired or its decision could not be sent.
class VaultDispenseAuthorizationSheet : public VorixSheet
{
    Q_OBJECT
public:
    VaultDispenseAuthorizationSheet(VaultManagementController* controller,
        VaultDispensePrompt prompt, std::shared_ptr<UserPresenceVerifier> verifier,
        QWidget* parent = nullptr);
    ~VaultDispenseAuthorizationSheet() override;

    const VaultDispensePrompt& prompt() const { return m_prompt; }
    bool isInFlight() const { return m_inFlight; }
    bool isPresenceVerified() const { return m_presenceVerified; }
    TrustWindowOption pickedTrustWindow() const { return m_picked; }
    void setPickedTrustWindow(TrustWindowOption option);

    // Sends `decision` ("deny", "allow_once", "allow_trust") after the presence check where one
    // is needed. Resumes when the controller has answered, or when the check said no.
    QCoro::Task<void> submit(QString decision);

    // Closes the sheet for its presenter; nothing else can.
    void closeFromPresenter();

    // How long the in-app confirmation keeps its release button asleep.
    static constexpr int releaseWakeDelayMs = 1000;

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The sheet comes by itself, over whatever the user was doing: a reader is told what it asks
    // and that the window behind waits for the answer.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();
    void updateState();
    void approve();
    void showConfirmation(bool shown);

    QPointer<VaultManagementController> m_controller;
    VaultDispensePrompt m_prompt;
    std::shared_ptr<UserPresenceVerifier> m_verifier;
    Vorix::CancelToken m_cancel;
    bool m_inFlight = false;
    bool m_presenceVerified = false;
    bool m_closing = false;
    TrustWindowOption m_picked = TrustWindowOption::allowOnce;
    // The approval waiting for the in-app confirmation, if any.
    std::optional<QString> m_awaitingConfirmation;

    VorixLabel* m_description = nullptr;
    QWidget* m_details = nullptr;
    VorixLabel* m_pickerLabel = nullptr;
    QComboBox* m_picker = nullptr;
    VorixLabel* m_notice = nullptr;
    QWidget* m_confirmation = nullptr;
    VorixLabel* m_confirmationTitle = nullptr;
    VorixLabel* m_confirmationBody = nullptr;
    VorixSecondaryButton* m_confirmCancel = nullptr;
    VorixPrimaryButton* m_confirmRelease = nullptr;
    QTimer* m_releaseWake = nullptr;
    VorixSecondaryButton* m_deny = nullptr;
    VorixSecondaryButton* m_dismiss = nullptr;
    VorixPrimaryButton* m_approve = nullptr;
};
