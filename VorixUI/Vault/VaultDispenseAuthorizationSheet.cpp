/*
 * Puts one pending request before the user and sends the answer, deny or approve, to the
 * controller. Both answers run through the coroutine submit. An approval first needs a presence
 * check; where none is available, submit parks the decision, opens the in-app confirmation and
 * ends, and the release button starts it again. The flags for work in flight, presence and a
 * parked decision carry that progress, and updateState turns them into the look of the buttons.
 * The sheet closes only through closeFromPresenter.
 */
#include "VaultDispenseAuthorizationSheet.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/UserPresenceVerifier.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixAnnouncer.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixRoundedFill.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "Support/AsyncKit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

// Sent to the controller as it stands, and compared in submit, where it is the one decision that
// skips the presence check.
const QString denyDecision = QStringLiteral("deny");

// A block of label-value rows on a faint rounded fill.
class DetailBlock : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        VorixRoundedFill::paint(this, 6, VorixTheme::color(ColorRole::textMuted, 0.06));
    }
};

VorixLabel* caption(const QString& text, ColorRole role, QWidget* parent)
{
    auto* label = new VorixLabel(text, VorixFont::system(12), role, parent);
    // The values come from the request, so they are shown literally: markup in a reason cannot
    // change how the sheet looks.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

VaultDispenseAuthorizationSheet::VaultDispenseAuthorizationSheet(
    VaultManagementController* controller, VaultDispensePrompt prompt,
    std::shared_ptr<UserPresenceVerifier> verifier, QWidget* parent)
    : VorixSheet(QString(), parent)
    , m_controller(controller)
    , m_prompt(std::move(prompt))
    , m_verifier(std::move(verifier))
{
    setObjectName(QStringLiteral("vaultDispenseSheet"));
    setMinimumWidth(400);
    const bool mint = m_prompt.kind == VaultDispensePromptKind::mint;

    m_description = caption(QString(), ColorRole::textMuted, this);
    m_description->setObjectName(QStringLiteral("mintDescription"));
    m_description->setVisible(mint);
    addRow(m_description);

    m_details = new DetailBlock(this);
    m_details->setObjectName(QStringLiteral("detailBlock"));
    auto* grid = new QGridLayout(m_details);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 90);
    grid->setColumnStretch(1, 1);
    const struct
    {
        const std::optional<QString>& value;
        Key label;
        bool shown;
    } rows[] = {
        { m_prompt.service, Key::vaultFieldService, true },
        { m_prompt.username, Key::vaultFieldUsername, true },
        { m_prompt.targetTool, Key::vaultDispenseTargetTool, true },
        { m_prompt.targetOrigin, Key::vaultDispenseTargetOrigin, true },
        { m_prompt.reason, Key::vaultDispenseReason, true },
        { m_prompt.policyProfile, Key::vaultMintPolicyProfile, mint },
    };
    int row = 0;
    for (const auto& entry : rows) {
        // A missing or empty value takes no grid row, and the counter moves only for rows that are
        // added. A request with just a service and a reason fills rows 0 and 1 without a gap.
        if (!entry.shown || !entry.value || entry.value->isEmpty())
            continue;
        auto* label = caption(VorixL10n::text(entry.label), ColorRole::textMuted, m_details);
        // Keeps the key with the label, so updateTexts can translate it again without knowing
        // which rows were added.
        label->setProperty("labelKey", int(entry.label));
        label->setObjectName(QStringLiteral("detailLabel"));
        auto* value = caption(*entry.value, ColorRole::text, m_details);
        value->setObjectName(QStringLiteral("detailValue"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        ++row;
    }
    // A request that names nothing would leave an empty grey strip.
    m_details->setVisible(row > 0);
    addRow(m_details);

    auto* pickerRow = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    m_pickerLabel = caption(QString(), ColorRole::text, pickerRow);
    m_pickerLabel->setWordWrap(false);
    m_picker = new QComboBox(pickerRow);
    m_picker->setObjectName(QStringLiteral("trustPicker"));
    // The option travels as item data; the visible text stays empty until updateTexts fills it in.
    for (const TrustWindowOption option : TrustWindowOptions::all())
        m_picker->addItem(QString(), int(option));
    m_pickerLabel->setBuddy(m_picker);
    pickerLayout->addWidget(m_pickerLabel);
    pickerLayout->addWidget(m_picker, 1);
    addRow(pickerRow);
    // activated is emitted for a choice by the user, not for a change of index in code, so
    // setPickedTrustWindow has to store the option itself.
    connect(m_picker, &QComboBox::activated, this,
        [this](int index) { m_picked = TrustWindowOption(m_picker->itemData(index).toInt()); });

    m_notice = caption(QString(), ColorRole::warning, this);
    m_notice->setObjectName(QStringLiteral("dispenseNotice"));
    m_notice->hide();
    addRow(m_notice);

    // The in-app confirmation, shown only when the system cannot check presence.
    m_confirmation = new DetailBlock(this);
    m_confirmation->setObjectName(QStringLiteral("presenceConfirmation"));
    auto* confirmLayout = new QVBoxLayout(m_confirmation);
    confirmLayout->setContentsMargins(12, 12, 12, 12);
    confirmLayout->setSpacing(8);
    m_confirmationTitle = new VorixLabel(
        QString(), VorixFont::system(14, QFont::DemiBold), ColorRole::text, m_confirmation);
    m_confirmationBody = caption(QString(), ColorRole::textMuted, m_confirmation);
    auto* confirmButtons = new QHBoxLayout;
    confirmButtons->addStretch(1);
    m_confirmCancel = new VorixSecondaryButton(QString(), std::nullopt, m_confirmation);
    m_confirmCancel->setObjectName(QStringLiteral("presenceCancel"));
    m_confirmRelease
        = new VorixPrimaryButton(QString(), false, false, std::nullopt, m_confirmation);
    m_confirmRelease->setObjectName(QStringLiteral("presenceRelease"));
    confirmButtons->addWidget(m_confirmCancel);
    confirmButtons->addWidget(m_confirmRelease);
    confirmLayout->addWidget(m_confirmationTitle);
    confirmLayout->addWidget(m_confirmationBody);
    confirmLayout->addLayout(confirmButtons);
    m_confirmation->hide();
    addRow(m_confirmation);
    // One interval after showConfirmation starts this timer, the release button loses its disabled
    // look. Hiding the confirmation stops it, so each opening waits the full delay.
    m_releaseWake = new QTimer(this);
    m_releaseWake->setSingleShot(true);
    m_releaseWake->setInterval(releaseWakeDelayMs);
    connect(m_releaseWake, &QTimer::timeout, this,
        [this] { m_confirmRelease->setDisabledLook(false); });

    m_deny = addSecondaryButton(QString());
    m_deny->setObjectName(QStringLiteral("denyButton"));
    m_dismiss = addSecondaryButton(QString());
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_approve = addPrimaryButton(QString());
    m_approve->setObjectName(QStringLiteral("approveButton"));

    connect(m_deny, &QAbstractButton::clicked, this, [this] {
        Vorix::startDetached(
            this, [this] { return submit(denyDecision); }, QStringLiteral("deny"));
    });
    connect(m_approve, &QAbstractButton::clicked, this, &VaultDispenseAuthorizationSheet::approve);
    // Dismissing sends no decision and does not pass through submit; it only tells the controller
    // to drop this prompt.
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->dismissPrompt(m_prompt.id);
    });
    // submit ended with m_inFlight still set when it opened the confirmation. It is cleared here,
    // otherwise the sheet would stay busy and a new approval would return at once. Nothing has
    // been sent, so the user can still choose either answer.
    connect(m_confirmCancel, &QAbstractButton::clicked, this, [this] {
        m_awaitingConfirmation.reset();
        showConfirmation(false);
        m_inFlight = false;
        updateState();
    });
    connect(m_confirmRelease, &QAbstractButton::clicked, this, [this] {
        // A second click finds no parked decision and does nothing, so one confirmation releases
        // once.
        if (!m_awaitingConfirmation || !m_confirmRelease->isEnabled())
            return;
        // Copied out first, because the reset destroys the parked string.
        const QString decision = *m_awaitingConfirmation;
        m_awaitingConfirmation.reset();
        showConfirmation(false);
        // Must be set before submit starts: m_inFlight is still true from the first pass, and
        // submit turns away a call in that state unless presence is verified.
        m_presenceVerified = true;
        Vorix::startDetached(
            this, [this, decision] { return submit(decision); }, QStringLiteral("release"));
    });
    if (m_controller) {
        connect(m_controller, &VaultManagementController::pendingDispensesChanged, this,
            &VaultDispenseAuthorizationSheet::updateState);
    }

    updateTexts();
    updateState();
}

VaultDispenseAuthorizationSheet::~VaultDispenseAuthorizationSheet()
{
    // Ends a presence check that is still waiting for the user.
    m_cancel.cancel();
}

void VaultDispenseAuthorizationSheet::setPickedTrustWindow(TrustWindowOption option)
{
    m_picked = option;
    // findData looks the option up by its item data; for an option that is not in the list it
    // gives -1, which leaves the picker without a selection.
    m_picker->setCurrentIndex(m_picker->findData(int(option)));
}

void VaultDispenseAuthorizationSheet::updateTexts()
{
    const bool mint = m_prompt.kind == VaultDispensePromptKind::mint;
    setTitle(VorixL10n::text(mint ? Key::vaultMintTitle : Key::vaultDispenseTitle));
    m_description->setText(VorixL10n::text(Key::vaultMintDescription));
    // Picks out the labels by object name, so the request's own values, named "detailValue", are
    // left alone.
    for (VorixLabel* label : m_details->findChildren<VorixLabel*>(QStringLiteral("detailLabel")))
        label->setText(VorixL10n::text(Key(label->property("labelKey").toInt())));
    m_pickerLabel->setText(VorixL10n::text(Key::vaultDispenseTrustLabel));
    for (int i = 0; i < m_picker->count(); ++i) {
        m_picker->setItemText(i,
            VorixL10n::text(
                TrustWindowOptions::labelKey(TrustWindowOption(m_picker->itemData(i).toInt()))));
    }
    m_confirmationTitle->setText(VorixL10n::text(Key::vaultPresenceTitle));
    m_confirmationBody->setText(VorixL10n::text(Key::vaultPresenceBody));
    m_confirmCancel->setText(VorixL10n::text(Key::commonCancel));
    m_confirmRelease->setText(VorixL10n::text(Key::vaultPresenceRelease));
    m_deny->setText(VorixL10n::text(Key::vaultDispenseDeny));
    m_dismiss->setText(VorixL10n::text(Key::vaultDispenseDismiss));
    m_approve->setText(VorixL10n::text(mint ? Key::vaultMintAllow : Key::vaultDispenseAllow));
    // The notice gets its text in updateState, so a change of language has to run that too.
    updateState();
}

void VaultDispenseAuthorizationSheet::updateState()
{
    // While a decision is parked, m_inFlight is true as well. The approve button then looks
    // disabled instead of loading, since the sheet is waiting for the user and not for work to
    // finish.
    const bool confirming = m_awaitingConfirmation.has_value();
    VorixBusyControl::setBusy(m_deny, m_inFlight);
    m_approve->setLoading(m_inFlight && !confirming);
    m_approve->setDisabledLook(confirming);
    // Without a controller the prompt counts as neither expired nor dismissable, so the notice and
    // the dismiss button stay hidden.
    const bool expired = m_controller && m_prompt.isExpired(m_controller->now());
    const bool dismissable = m_controller && m_controller->canDismiss(m_prompt);
    m_dismiss->setVisible(dismissable);
    VorixBusyControl::setBusy(m_dismiss, m_inFlight);
    // Expiry is tested first, so a prompt that is both expired and dismissable shows the expiry
    // text, while its dismiss button remains visible.
    if (expired) {
        m_notice->setText(VorixL10n::text(Key::vaultDispenseExpired));
        m_notice->show();
    } else if (dismissable) {
        m_notice->setText(VorixL10n::text(Key::vaultDispenseFailed));
        m_notice->show();
    } else {
        m_notice->hide();
    }
}

void VaultDispenseAuthorizationSheet::approve()
{
    // The decision text depends on the picked trust window. It is worked out at the click and
    // passed by value, so it outlives this call inside the coroutine.
    const QString decision = TrustWindowOptions::decision(m_picked);
    Vorix::startDetached(
        this, [this, decision] { return submit(decision); }, QStringLiteral("approve"));
}

void VaultDispenseAuthorizationSheet::showConfirmation(bool shown)
{
    m_confirmation->setVisible(shown);
    if (shown) {
        m_confirmRelease->setDisabledLook(true);
        m_releaseWake->start();
        // Cancel holds the focus, so a stray Return or Space never releases.
        m_confirmCancel->setFocus(Qt::TabFocusReason);
    } else {
        m_releaseWake->stop();
    }
    // The confirmation is part of the sheet's layout, so the sheet grows when it opens and shrinks
    // back when it goes.
    adjustSize();
}

// Runs in up to two passes. With no presence check available, the first pass parks the decision
// and returns with m_inFlight set; the release button marks presence as verified and calls again,
// and the second pass goes straight to the controller. The decision is taken by value because the
// coroutine outlives its caller's arguments.
QCoro::Task<void> VaultDispenseAuthorizationSheet::submit(QString decision)
{
    if (m_inFlight && !m_presenceVerified)
        co_return;
    // The sheet can be destroyed during either wait below. After each one this pointer is tested
    // before any member is touched.
    QPointer<VaultDispenseAuthorizationSheet> self(this);
    m_inFlight = true;
    updateState();
    // A denial hands nothing out, so it goes to the controller without asking for presence.
    if (!m_presenceVerified && decision != denyDecision) {
        // Starts as unavailable, so a sheet without a verifier takes the same path to the in-app
        // confirmation as a system that cannot check.
        PresenceOutcome outcome = PresenceOutcome::unavailable;
        if (m_verifier) {
            outcome = co_await m_verifier->confirm(
                VorixL10n::text(Key::vaultBiometricReason), m_cancel);
            if (!self)
                co_return;
        }
        if (outcome == PresenceOutcome::unavailable) {
            // The buttons stay asleep until the user answers the confirmation.
            m_awaitingConfirmation = decision;
            showConfirmation(true);
            // Runs again now that the decision is parked, which moves the approve button from
            // loading to disabled.
            updateState();
            co_return;
        }
        // Any other outcome than a confirmed one sends nothing and frees the buttons, so the user
        // can try again or deny.
        if (outcome != PresenceOutcome::confirmed) {
            m_inFlight = false;
            updateState();
            co_return;
        }
        m_presenceVerified = true;
    }
    const std::optional<qint64> seconds = TrustWindowOptions::seconds(m_picked);
    if (m_controller) {
        QPointer<VaultManagementController> controller = m_controller;
        co_await controller->authorizeDispense(m_prompt.id, decision, seconds);
        if (!self)
            co_return;
    }
    m_inFlight = false;
    updateState();
}

void VaultDispenseAuthorizationSheet::showEvent(QShowEvent* event)
{
    VorixSheet::showEvent(event);
    // Shown again with its window after a minimise: nothing new to say.
    if (event->spontaneous())
        return;
    // Nobody clicked to open it: the keyboard is taken to it, so its control shows the ring of
    // the keyboard's place however the user was working.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // The title was set by updateTexts in the constructor, so it already tells a mint from a
    // dispense in the current language.
    VorixAnnouncer::announce(
        this, VorixL10n::text(Key::vaultDispenseAnnouncement, { { u"title", title() } }));
}

// The flag has to be set before close(), because closeEvent ignores a close without it. Cancelling
// ends a presence check that is still open.
void VaultDispenseAuthorizationSheet::closeFromPresenter()
{
    m_closing = true;
    m_cancel.cancel();
    close();
}

// QDialog's own close handling goes through reject, so the same flag that admits the close event
// must admit this call. At other times the request stays on screen until it is answered.
void VaultDispenseAuthorizationSheet::reject()
{
    if (m_closing)
        VorixSheet::reject();
}

// QDialog would reject on Escape and click the default button on Return or Enter. Accepting these
// keys here keeps a stray key that reaches the sheet from answering the request.
void VaultDispenseAuthorizationSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void VaultDispenseAuthorizationSheet::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        // An ignored close event leaves the window open, so closing it from the title bar does not
        // count as an answer.
        event->ignore();
        return;
    }
    VorixSheet::closeEvent(event);
}

void VaultDispenseAuthorizationSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    VorixSheet::changeEvent(event);
}
