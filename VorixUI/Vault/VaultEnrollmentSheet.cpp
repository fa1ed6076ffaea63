/*
 * Collects one new credential in five text fields and hands it to the controller. An edit in a
 * field runs updateState, which asks the form whether it can be submitted and sets the look of
 * Save accordingly. save takes a snapshot of the fields, lets closeOnceSaved run the write, and
 * leaves through the dismiss callback once the credential is stored; cancel uses the same callback
 * without writing.
 */
#include "VaultEnrollmentSheet.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/VaultEnrollmentForm.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Vault/VaultTextField.h"

#include <QLineEdit>

using VorixL10n::Key;

VaultEnrollmentSheet::VaultEnrollmentSheet(
    VaultManagementController* controller, std::function<void()> onDismiss, QWidget* parent)
    : VorixSheet(QString(), parent)
    , m_controller(controller)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("vaultEnrollmentSheet"));
    m_service = new VaultTextField(false, this);
    m_username = new VaultTextField(false, this);
    m_password = new VaultTextField(true, this);
    m_notes = new VaultTextField(false, this);
    m_rotation = new VaultTextField(false, this);
    for (VaultTextField* field : { m_service, m_username, m_password, m_notes, m_rotation }) {
        addRow(field);
        connect(
            field->lineEdit(), &QLineEdit::textChanged, this, &VaultEnrollmentSheet::updateState);
    }
    m_cancel = addSecondaryButton(QString());
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = addPrimaryButton(QString());
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_cancel, &QAbstractButton::clicked, this, &VaultEnrollmentSheet::cancel);
    connect(m_save, &QAbstractButton::clicked, this, &VaultEnrollmentSheet::save);
    // Comes last because it sets the text of all fields and both buttons, which must exist by
    // then, and ends in updateState, which uses m_save.
    updateTexts();
}

VaultEnrollmentForm VaultEnrollmentSheet::form() const
{
    return VaultEnrollmentForm { m_service->lineEdit()->text(), m_username->lineEdit()->text(),
        m_password->lineEdit()->text(), m_notes->lineEdit()->text(),
        m_rotation->lineEdit()->text() };
}

void VaultEnrollmentSheet::save()
{
    const VaultEnrollmentForm current = form();
    // save is public and can be called without the button, so the form is checked here too.
    if (!current.canSubmit())
        return;
    // The write can outlast both the sheet and the controller, so the lambdas hold guarded
    // pointers and test them at each use instead of capturing this.
    QPointer<VaultEnrollmentSheet> self(this);
    QPointer<VaultManagementController> controller = m_controller;
    // The write is the controller's: it ends, and the password is wiped, whether or not the
    // sheet is closed meanwhile.
    QObject* owner = controller ? static_cast<QObject*>(controller.data()) : this;
    closeOnceSaved(
        owner, this,
        [self, controller, current]() -> QCoro::Task<std::optional<QString>> {
            bool stored = false;
            if (controller)
                stored = co_await controller->enroll(current.preparedService(),
                    current.preparedUsername(), current.password, current.preparedNotes(),
                    current.preparedRotationDays());
            // Runs after the await on success and failure alike, because current holds the copy
            // that was sent. After a failure the other fields keep their text, but the password
            // has to be typed again.
            if (self)
                self->m_password->lineEdit()->clear();
            if (stored)
                co_return std::nullopt;
            // The stored flag only says that the write failed; the reason is read from the
            // controller. With no controller, or none recorded, the general error text is
            // returned, so a failure never looks like the empty result that means success.
            const std::optional<QString> reason
                = controller ? controller->lastError() : std::nullopt;
            co_return reason.value_or(VorixL10n::text(Key::errorUnexpected));
        },
        [self] {
            if (self && self->m_onDismiss)
                self->m_onDismiss();
        },
        QStringLiteral("enrol"));
}

void VaultEnrollmentSheet::cancel()
{
    // Wiped before the callback, which may close the sheet.
    m_password->lineEdit()->clear();
    if (m_onDismiss)
        m_onDismiss();
}

void VaultEnrollmentSheet::updateTexts()
{
    setTitle(VorixL10n::text(Key::vaultEnrollTitle));
    m_service->setPlaceholder(VorixL10n::text(Key::vaultFieldService));
    m_username->setPlaceholder(VorixL10n::text(Key::vaultFieldUsername));
    m_password->setPlaceholder(VorixL10n::text(Key::vaultFieldPassword));
    m_notes->setPlaceholder(VorixL10n::text(Key::vaultFieldNotesOptional));
    m_rotation->setPlaceholder(VorixL10n::text(Key::vaultFieldRotationDaysOptional));
    m_cancel->setText(VorixL10n::text(Key::commonCancel));
    m_save->setText(VorixL10n::text(Key::commonSave));
    updateState();
}

void VaultEnrollmentSheet::updateState() { m_save->setDisabledLook(!form().canSubmit()); }

void VaultEnrollmentSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    VorixSheet::changeEvent(event);
}
