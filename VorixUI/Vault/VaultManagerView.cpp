/*
 * Shows the vault page: health, scope, errors, a searchable credential list, and the ways into
 * enrolling, revoking and the audit. The page keeps no credentials of its own beyond the filtered
 * copy in m_shown; the controller's signals and the backend's reachability lead to refresh, which
 * reads the state again and sets the visibility of each section. refresh ends by rebuilding the
 * list, where m_shownRows holds one key per row so that unchanged rows survive. User actions go to
 * the controller as detached tasks, and their results come back through the same signals.
 */
#include "VaultManagerView.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/VaultCredentialFilter.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "VorixUI/Vault/VaultAuditView.h"
#include "VorixUI/Vault/VaultEnrollmentSheet.h"

#include "Support/AsyncKit.h"
#include "Support/BackendReachability.h"
#include "Support/IsolatedText.h"

#include <QSet>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

// A rounded fill behind a group: the scope section, the chips, the error notice.
class VaultFill : public QWidget
{
public:
    VaultFill(QColor color, qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A negative radius asks for a pill shape and is worked out at paint time, when the height
        // is known: a chip 28 pixels high gets a radius of 14. Zero or more is used as given, so
        // the error notice keeps its 6.
        const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, m_color);
    }

private:
    QColor m_color;
    qreal m_radius;
};

VorixLabel* label(const QString& text, const QFont& font, ColorRole role, QWidget* parent)
{
    auto* result = new VorixLabel(text, font, role, parent);
    // Service names, usernames, notes and error texts pass through here. Plain text keeps a value
    // such as "<b>x</b>" literal, where Qt's automatic detection could take it for markup.
    result->setTextFormat(Qt::PlainText);
    return result;
}

QFrame* vaultDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain QFrame does not paint its palette's window colour by itself; without this the
    // one-pixel line would not show the colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(ColorRole::borderSubtle));
    line->setPalette(palette);
    return line;
}

} // namespace

// Builds each section once, with empty texts, and leaves it to updateTexts and refresh to fill and
// show them. Later changes only alter these widgets; nothing but the credential rows is created
// again.
VaultManagerView::VaultManagerView(VaultManagementController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("vaultManagerView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    m_title = label(QString(), VorixFont::system(22, QFont::Bold), ColorRole::text, this);
    m_healthBadge = new VorixBadge(QString(), VorixBadge::Tone::success, this);
    m_healthBadge->setObjectName(QStringLiteral("healthBadge"));
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_healthBadge);
    layout->addLayout(header);

    m_scope = new VaultFill(VorixTheme::color(ColorRole::textMuted, 0.06), 10, this);
    m_scope->setObjectName(QStringLiteral("scopeSection"));
    auto* scopeLayout = new QVBoxLayout(m_scope);
    scopeLayout->setContentsMargins(12, 12, 12, 12);
    scopeLayout->setSpacing(8);
    m_scopeTitle = label(QString(), VorixFont::system(12), ColorRole::textMuted, m_scope);
    scopeLayout->addWidget(m_scopeTitle);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Returns the chip's frame, which refresh shows or hides, and passes the label inside it back
    // through the reference, so that the text can be set separately. An empty symbol name leaves
    // the icon out, as for the slot chip.
    const auto chip = [this](const QString& symbol, VorixLabel*& text) {
        auto* frame = new VaultFill(VorixTheme::color(ColorRole::textMuted, 0.08), -1, m_scope);
        auto* chipLayout = new QHBoxLayout(frame);
        chipLayout->setContentsMargins(10, 6, 10, 6);
        chipLayout->setSpacing(6);
        if (!symbol.isEmpty())
            chipLayout->addWidget(new VorixSymbolView(symbol, 12, ColorRole::textMuted, frame));
        text = label(QString(), VorixFont::system(12), ColorRole::text, frame);
        chipLayout->addWidget(text);
        return frame;
    };
    m_baseChip = chip(QStringLiteral("server.rack"), m_baseChipText);
    m_baseChip->setObjectName(QStringLiteral("scopeBaseChip"));
    m_slotChip = chip(QString(), m_slotChipText);
    m_slotChip->setObjectName(QStringLiteral("scopeSlotChip"));
    chips->addWidget(m_baseChip);
    chips->addWidget(m_slotChip);
    chips->addStretch(1);
    scopeLayout->addLayout(chips);
    m_scopeHelper = label(QString(), VorixFont::system(12), ColorRole::textMuted, m_scope);
    m_scopeHelper->setWordWrap(true);
    scopeLayout->addWidget(m_scopeHelper);
    layout->addWidget(m_scope);

    m_errorNotice = new VaultFill(VorixTheme::color(ColorRole::danger, 0.08), 6, this);
    m_errorNotice->setObjectName(QStringLiteral("errorNotice"));
    auto* errorLayout = new QVBoxLayout(m_errorNotice);
    errorLayout->setContentsMargins(8, 8, 8, 8);
    m_errorText = label(QString(), VorixFont::system(12), ColorRole::danger, m_errorNotice);
    m_errorText->setWordWrap(true);
    // Lets the user select the error text with the mouse and copy it.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(m_errorText);
    layout->addWidget(m_errorNotice);
    m_outOfDate = new VorixOutOfDateNotice(this);
    layout->addWidget(m_outOfDate);

    m_searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(6);
    m_search = new VorixSearchField(QString(), m_searchRow);
    m_search->setObjectName(QStringLiteral("credentialSearch"));
    m_clearSearch
        = new VorixIconButton(QStringLiteral("xmark.circle.fill"), QString(), m_searchRow);
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    searchLayout->addWidget(m_search, 1);
    searchLayout->addWidget(m_clearSearch);
    layout->addWidget(m_searchRow);
    // Typing and the clear button both end in setSearchText, so the field, m_searchText and the
    // list change together.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this,
        [this](const QString& text) { setSearchText(text); });
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { setSearchText(QString()); });

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 32, 0, 32);
    emptyLayout->setSpacing(8);
    m_emptyTitle
        = label(QString(), VorixFont::system(15, QFont::DemiBold), ColorRole::text, m_empty);
    m_emptyHelper = label(QString(), VorixFont::system(12), ColorRole::textMuted, m_empty);
    m_emptyHelper->setWordWrap(true);
    for (VorixLabel* text : { m_emptyTitle, m_emptyHelper }) {
        text->setAlignment(Qt::AlignHCenter);
        emptyLayout->addWidget(text);
    }
    layout->addWidget(m_empty);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("credentialList"));
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(4, 0, 4, 4);
    columns->setSpacing(12);
    m_headerService
        = label(QString(), VorixFont::system(11, QFont::DemiBold), ColorRole::textMuted, m_list);
    m_headerUsername
        = label(QString(), VorixFont::system(11, QFont::DemiBold), ColorRole::textMuted, m_list);
    columns->addWidget(m_headerService, 1);
    columns->addWidget(m_headerUsername, 1);
    // Each row ends in a revoke button that the header does not have. This space stands in for it,
    // to keep the headings near the columns they name.
    columns->addSpacing(28);
    listLayout->addLayout(columns);
    listLayout->addWidget(vaultDivider(m_list));
    // Sits inside the list and under the headings: a search that matches nothing still shows the
    // list section, whereas m_empty is for a vault without credentials.
    m_searchEmpty = label(QString(), VorixFont::system(12), ColorRole::textMuted, m_list);
    m_searchEmpty->setObjectName(QStringLiteral("searchEmpty"));
    m_searchEmpty->setAlignment(Qt::AlignHCenter);
    m_searchEmpty->setContentsMargins(0, 24, 0, 24);
    listLayout->addWidget(m_searchEmpty);
    // Only the rows in view are built; a row whose credential shows the same stays as it is.
    VorixLazyColumn::Rows rows;
    // Building reads m_shown and m_shownRows by index, possibly long after setItems, when a row
    // scrolls into view. Both lists must therefore be in place before setItems is called and keep
    // matching the items given to it.
    rows.build = [this](qsizetype index, QWidget* parent) { return makeRow(index, parent); };
    // True means the existing row can stay. The key stamped on the row when it was built is
    // compared with the key now at that index; value() gives an empty string for an index past the
    // end instead of failing.
    rows.update = [this](QWidget* row, qsizetype index) {
        return row->property("shows").toString() == m_shownRows.value(index);
    };
    m_rows = new VorixLazyColumn(std::move(rows), m_list);
    m_rows->setObjectName(QStringLiteral("credentialRows"));
    listLayout->addWidget(m_rows);
    layout->addWidget(m_list);

    auto* bottom = new QHBoxLayout;
    m_enroll
        = new VorixPrimaryButton(QString(), false, false, QStringLiteral("plus.circle.fill"), this);
    m_enroll->setObjectName(QStringLiteral("enrollButton"));
    m_auditButton
        = new VorixSecondaryButton(QString(), QStringLiteral("list.bullet.rectangle"), this);
    m_auditButton->setObjectName(QStringLiteral("auditButton"));
    m_loading = label(QString(), VorixFont::system(12), ColorRole::textMuted, this);
    bottom->addWidget(m_enroll);
    bottom->addWidget(m_auditButton);
    bottom->addStretch(1);
    bottom->addWidget(m_loading);
    layout->addLayout(bottom);
    layout->addStretch(1);
    connect(m_enroll, &QAbstractButton::clicked, this, &VaultManagerView::openEnrollment);
    connect(m_auditButton, &QAbstractButton::clicked, this, &VaultManagerView::openAudit);

    // The page can be built without a controller: it then shows the empty state, and the functions
    // below test the pointer before they use it.
    if (m_controller) {
        // These signals share one handler because the sections depend on each other: the empty
        // state, for instance, needs the credentials, the error and the loading flag together.
        for (auto signal : { &VaultManagementController::credentialsChanged,
                 &VaultManagementController::healthChanged,
                 &VaultManagementController::lastErrorChanged,
                 &VaultManagementController::isLoadingChanged,
                 &VaultManagementController::isOutOfDateChanged,
                 &VaultManagementController::revokingChanged }) {
            connect(m_controller, signal, this, &VaultManagerView::refresh);
        }
    }
    // Connected even without a controller. Losing or regaining the backend changes the health
    // badge and what may be changed, although the controller's own data stays the same.
    connect(Vorix::BackendReachability::instance(), &Vorix::BackendReachability::stateChanged, this,
        &VaultManagerView::refresh);
    // Gives the widgets their first texts and, through refresh, their first visibility, so it has
    // to follow the creation of them all.
    updateTexts();
}

VaultManagementController* VaultManagerView::controller() const { return m_controller; }

VaultEnrollmentSheet* VaultManagerView::enrollmentSheet() const { return m_enrollment; }

VaultAuditView* VaultManagerView::auditSheet() const { return m_audit; }

VorixSheet* VaultManagerView::revokeAlert() const { return m_revokeAlert; }

// Works the same whether the text comes from the field or from code. For setSearchText("git") on
// an empty field, setText emits textChanged, which calls this method again; that inner call stores
// "git" and refreshes. Back in the outer call m_searchText already equals the text, so the second
// check returns and the list is filtered once.
void VaultManagerView::setSearchText(const QString& text)
{
    if (m_search->text() != text)
        m_search->setText(text);
    if (m_searchText == text)
        return;
    m_searchText = text;
    refresh();
}

void VaultManagerView::requestRevoke(const QString& id)
{
    m_pendingRevokeID = id;
    if (m_revokeAlert)
        m_revokeAlert->close();
    auto* alert = new VorixSheet(VorixL10n::text(Key::vaultRevokeConfirm), this);
    alert->setObjectName(QStringLiteral("revokeAlert"));
    // Ties the question to this credential. refresh passes the ids that still exist to
    // followSubjects under the same "vaultCredentials" name, which is how an open question learns
    // that its credential has gone; the two names must stay equal.
    alert->setSubject(QStringLiteral("vaultCredentials"), id);
    auto* body = label(VorixL10n::text(Key::vaultRevokeConfirmBody), VorixFont::system(13),
        ColorRole::textMuted, alert);
    body->setWordWrap(true);
    alert->addRow(body);
    auto* cancel = alert->addSecondaryButton(VorixL10n::text(Key::commonCancel));
    cancel->setObjectName(QStringLiteral("revokeCancel"));
    // Revocation cannot be undone: Return never confirms it and the focus starts on Cancel.
    auto* confirm = alert->addDestructiveButton(VorixL10n::text(Key::commonConfirm));
    confirm->setObjectName(QStringLiteral("revokeConfirm"));
    connect(cancel, &QAbstractButton::clicked, this, [this, alert] {
        cancelRevoke();
        alert->close();
    });
    connect(confirm, &QAbstractButton::clicked, this, [this, alert] {
        // The credential may have vanished from the list while the question was open; the click
        // then sends nothing and leaves the alert as it is.
        if (alert->isSubjectGone())
            return;
        // Must come before close: closing a dialog can emit rejected, whose handler clears the
        // pending id that confirmRevoke needs.
        confirmRevoke();
        alert->close();
    });
    // Escape or the window's close button answer Cancel.
    connect(alert, &QDialog::rejected, this, &VaultManagerView::cancelRevoke);
    m_revokeAlert = alert;
    alert->open();
    cancel->setFocus();
}

// Sends the pending revocation and returns at once, without waiting for the answer. Progress,
// success and failure reach the page later through the controller's signals. Without a pending id
// or a controller it sends nothing.
void VaultManagerView::confirmRevoke()
{
    if (m_pendingRevokeID && m_controller) {
        QPointer<VaultManagementController> controller = m_controller;
        // Copied, because m_pendingRevokeID is reset below while the task may still be running.
        const QString id = *m_pendingRevokeID;
        // The task is given the controller as its context and captures nothing of the page, so it
        // does not depend on the page staying alive. The pointer is tested again inside, as the
        // controller may be gone by the time the body runs.
        Vorix::startDetached(
            controller,
            [controller, id]() -> QCoro::Task<void> {
                if (controller)
                    co_await controller->revoke(id);
            },
            QStringLiteral("revoke"));
    }
    // Cleared whether or not a task was started, so a second call cannot send the same revocation
    // again.
    m_pendingRevokeID.reset();
}

void VaultManagerView::cancelRevoke() { m_pendingRevokeID.reset(); }

// Opens the sheet through raiseOrOpen, which gets m_enrollment and a factory for a new sheet. The
// sheet does not close itself on Cancel or after a save: it calls the function given here, which
// looks up m_enrollment at that moment. That call can follow a long write, hence the guarded self.
void VaultManagerView::openEnrollment()
{
    QPointer<VaultManagerView> self(this);
    VorixSheet::raiseOrOpen(m_enrollment, [this, self] {
        return new VaultEnrollmentSheet(
            m_controller,
            [self] {
                if (self && self->m_enrollment)
                    self->m_enrollment->close();
            },
            this);
    });
}

// Follows the same pattern as openEnrollment, with its own pointer, so the audit and the enrolment
// sheet are tracked independently.
void VaultManagerView::openAudit()
{
    QPointer<VaultManagerView> self(this);
    VorixSheet::raiseOrOpen(m_audit, [this, self] {
        return new VaultAuditView(
            m_controller,
            [self] {
                if (self && self->m_audit)
                    self->m_audit->close();
            },
            this);
    });
}

// Asks for a fresh load whenever the page is shown, since credentials can change elsewhere while
// it is hidden. The refresh called is the controller's, not the page's; the page redraws when the
// controller's signals arrive, and until then it shows what was last loaded.
void VaultManagerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QPointer<VaultManagementController> controller = m_controller) {
        Vorix::startDetached(
            controller,
            [controller]() -> QCoro::Task<void> {
                if (controller)
                    co_await controller->refresh();
            },
            QStringLiteral("vault refresh"));
    }
}

// Labels hold finished strings, so a language change has to set them all again.
void VaultManagerView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void VaultManagerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VorixTheme::color(ColorRole::panel));
}

void VaultManagerView::updateTexts()
{
    m_title->setText(VorixL10n::text(Key::routeVault));
    m_scopeTitle->setText(VorixL10n::text(Key::vaultScopeTitle));
    m_scopeHelper->setText(VorixL10n::text(Key::vaultScopeHelper));
    m_search->setPlaceholder(VorixL10n::text(Key::vaultSearchPlaceholder));
    m_clearSearch->setAccessibleName(VorixL10n::text(Key::vaultClearSearch));
    m_clearSearch->setToolTip(m_clearSearch->accessibleName());
    m_emptyTitle->setText(VorixL10n::text(Key::vaultEmptyTitle));
    m_emptyHelper->setText(VorixL10n::text(Key::vaultEmptyHelper));
    m_headerService->setText(VorixL10n::text(Key::vaultFieldService).toUpper());
    m_headerUsername->setText(VorixL10n::text(Key::vaultFieldUsername).toUpper());
    m_searchEmpty->setText(VorixL10n::text(Key::vaultSearchEmptyHelper));
    m_enroll->setText(VorixL10n::text(Key::vaultEnrollAction));
    m_auditButton->setText(VorixL10n::text(Key::vaultAuditAction));
    m_loading->setText(VorixL10n::text(Key::commonLoading));
    // The rows' own texts are made with them.
    m_shownRows.clear();
    refresh();
}

// The one rule for whether enrolling and revoking are offered: the list must be current and the
// backend must not be known to be unreachable. refresh uses it for the notice and the enrol
// button, and both places that set up revoke buttons use it too, so they cannot disagree. Without
// a controller it returns true.
bool VaultManagerView::canChangeCredentials() const
{
    return !m_controller
        || (!m_controller->isOutOfDate()
            && !Vorix::BackendReachability::instance()->isUnreachable());
}

// Derives the whole page from the current state instead of tracking what changed, so it can be
// called at any time, in any order and repeatedly with the same result. A missing controller
// counts as having no health, scope, error or credentials.
void VaultManagerView::refresh()
{
    VaultManagementController* controller = m_controller;
    const std::optional<VaultHealthSummary> health
        = controller ? controller->health() : std::nullopt;
    // Without a health summary the badge is hidden, and neither branch below touches its old text.
    // With one, an unreachable backend takes precedence over the stored status, which may be
    // stale.
    m_healthBadge->setVisible(health.has_value());
    if (health && Vorix::BackendReachability::instance()->isUnreachable()) {
        // What the vault's health is cannot be known while the backend is away.
        m_healthBadge->setLabel(VorixL10n::text(Key::dashboardGatewayUnknown).toUpper());
        m_healthBadge->setTone(VorixBadge::Tone::neutral);
    } else if (health) {
        // The label is in upper case but the comparison uses the status as it came: "ok" shows as
        // OK in the success tone, while another value, such as "degraded", shows as DEGRADED in
        // the warning tone.
        m_healthBadge->setLabel(health->status.toUpper());
        m_healthBadge->setTone(
            health->status == u"ok" ? VorixBadge::Tone::success : VorixBadge::Tone::warning);
    }

    const std::optional<QString> base = controller ? controller->scopeBaseURLLabel() : std::nullopt;
    const std::optional<QString> slot = controller ? controller->scopeSlotLabel() : std::nullopt;
    // The section appears when at least one of the two labels is known, and each chip follows its
    // own value: with a slot but no base URL, only the slot chip is shown.
    m_scope->setVisible(base || slot);
    m_baseChip->setVisible(base.has_value());
    m_baseChipText->setText(base.value_or(QString()));
    m_slotChip->setVisible(slot.has_value());
    m_slotChipText->setText(VorixL10n::text(Key::vaultScopeSlot) + u' ' + slot.value_or(QString()));

    const std::optional<QString> error = controller ? controller->lastError() : std::nullopt;
    m_errorNotice->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));

    // Counts the controller's full list, not the filtered one. Otherwise a search without matches
    // would hide the search row, and with it the means to clear the search.
    const bool hasCredentials = controller && !controller->credentials().isEmpty();
    // The list stays through an outage; while the backend is away it is what last loaded even
    // before a reload has failed. Nothing is added or revoked then: the change could not reach
    // the vault, and the list may no longer hold what a row shows.
    m_outOfDate->setVisible(hasCredentials && !canChangeCredentials());
    // Only the button is locked here; an enrolment sheet that is already open stays open.
    m_enroll->setEnabled(canChangeCredentials());
    m_searchRow->setVisible(hasCredentials);
    m_clearSearch->setVisible(!m_searchText.isEmpty());
    // "No credentials yet" only for a list that loaded empty: a failed load shows its error
    // and a running one its spinner.
    const bool loading = controller && controller->isLoading();
    m_empty->setVisible(!hasCredentials && !error && !loading);
    m_list->setVisible(hasCredentials);
    // A reload of a list already shown keeps the list; it says nothing more while it runs.
    m_loading->setVisible(loading && !hasCredentials);
    rebuildCredentials();
    // A credential missing from what was last read was revoked or deleted elsewhere: a question
    // open on it says so and can no longer be confirmed.
    if (controller) {
        // Taken from the full list, not from m_shown: a credential that is merely filtered out by
        // the search still exists, and a question open on it must stay valid.
        QSet<QString> present;
        for (const VaultCredential& credential : controller->credentials())
            present.insert(credential.id);
        VorixSheet::followSubjects(this, QStringLiteral("vaultCredentials"), present);
    }
}

// Brings the revoke buttons of the rows that exist now up to date. The row key says nothing of a
// running revocation or of the backend's state, so rows that were kept would otherwise go on
// showing the old state. Rows built later set their own in makeRow, by the same rule.
void VaultManagerView::updateRevokeButtons()
{
    for (auto* revoke : m_list->findChildren<VorixIconButton*>(QStringLiteral("revokeButton"))) {
        const QString id = revoke->property("credentialID").toString();
        // Busy while its revocation is on its way.
        const bool revoking = m_controller && m_controller->isRevoking(id);
        VorixBusyControl::setBusy(revoke, revoking);
        // A button whose own revocation is running stays enabled even when changes are locked, and
        // is marked busy instead. With the backend away, a row being revoked is thus busy and
        // enabled, while the others are disabled.
        revoke->setEnabled(revoking || canChangeCredentials());
    }
}

// Filters the credentials, works out a key for each row and hands the ids to the lazy column only
// if a key has changed. m_shown is replaced each time; when the keys are equal it holds the same
// visible values, so the rows already built still match it.
void VaultManagerView::rebuildCredentials()
{
    m_shown = m_controller
        ? VaultCredentialFilter::filtered(m_controller->credentials(), m_searchText)
        : QList<VaultCredential> {};
    // What each row shows, the divider under all but the last included: a row showing the same
    // stays, another is built anew and takes over the keyboard from the one it replaces.
    QStringList rows;
    QStringList ids;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const VaultCredential& credential = m_shown.at(i);
        ids << credential.id;
        // The null character keeps neighbouring values apart: without it, service "ab" with user
        // "c" would give the same key as "a" with "bc". The last two parts cover what is not
        // stored as text. Of three rows, the first two are "divided"; if the third goes, the
        // second loses that mark and is rebuilt without its divider. The controller can be used
        // unchecked here because without one m_shown is empty and the loop does not run.
        rows << QStringList { credential.id, credential.service, credential.username,
            credential.notes.value_or(QString()),
            credential.isRotationDueSoon(m_controller->now()) ? QStringLiteral("due") : QString(),
            i + 1 < m_shown.size() ? QStringLiteral("divided") : QString() }
                    .join(QChar(0));
    }
    m_searchEmpty->setVisible(m_shown.isEmpty());
    // refresh also runs for changes that leave the list alone, such as a new health status. Equal
    // keys spare the column that work.
    if (rows != m_shownRows) {
        // Stored before setItems, because the column's callbacks compare rows with these keys and
        // stamp new rows with them.
        m_shownRows = rows;
        m_rows->setItems(ids);
    }
    updateRevokeButtons();
}

// Builds the widget for one entry of m_shown, so index must be within that list. What it displays
// from the credential has to be part of the key in rebuildCredentials; a value shown here but
// missing there would not be redrawn when it changes.
QWidget* VaultManagerView::makeRow(qsizetype index, QWidget* parent)
{
    const VaultCredential& credential = m_shown.at(index);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("credentialRow"));
    row->setProperty("credentialID", credential.id);
    // The key this row was built from, which the update callback compares later to decide whether
    // the row can stay.
    row->setProperty("shows", m_shownRows.value(index));
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* rowLayout = new QHBoxLayout;
    rowLayout->setContentsMargins(4, 8, 4, 8);
    rowLayout->setSpacing(12);
    outer->addLayout(rowLayout);
    auto* first = new QVBoxLayout;
    first->setSpacing(2);
    auto* service = label(Vorix::IsolatedText::forDisplay(credential.service),
        VorixFont::system(14, QFont::Medium), ColorRole::text, row);
    service->setObjectName(QStringLiteral("credentialService"));
    service->setAccessibleName(Vorix::IsolatedText::readable(credential.service));
    service->setElideMode(Qt::ElideMiddle);
    first->addWidget(service);
    // Evaluated against the controller's clock, as in the key. When a credential becomes due
    // between two refreshes, its key gains "due" and the row is rebuilt with this label.
    if (credential.isRotationDueSoon(m_controller->now())) {
        auto* due = label(VorixL10n::text(Key::vaultRotationDueSoon), VorixFont::system(11),
            ColorRole::warning, row);
        due->setObjectName(QStringLiteral("rotationDueSoon"));
        first->addWidget(due);
    }
    // Takes up spare height, so that service and username stay level at the top when only one
    // column has a second line.
    first->addStretch(1);
    auto* second = new QVBoxLayout;
    second->setSpacing(2);
    auto* username = label(credential.username, VorixFont::system(13), ColorRole::textMuted, row);
    username->setElideMode(Qt::ElideMiddle);
    second->addWidget(username);
    // Absent and empty notes look alike, without a second line, which fits the key, where both
    // give an empty part.
    if (credential.notes && !credential.notes->isEmpty()) {
        auto* notes = label(*credential.notes, VorixFont::system(11), ColorRole::textSubtle, row);
        notes->setElideMode(Qt::ElideRight);
        second->addWidget(notes);
    }
    second->addStretch(1);
    auto* revoke = new VorixIconButton(
        QStringLiteral("trash"), VorixL10n::text(Key::vaultRevokeAction), row);
    revoke->setObjectName(QStringLiteral("revokeButton"));
    revoke->setProperty("credentialID", credential.id);
    // Every row has one: the description names the credential it revokes.
    VorixAccessibleText::describe(revoke,
        Vorix::IsolatedText::readable(credential.service) + QStringLiteral(", ")
            + credential.username);
    // Copied for the click handler: credential refers to an entry of m_shown, which the next
    // refresh replaces while this row may live on.
    const QString id = credential.id;
    connect(revoke, &QAbstractButton::clicked, this, [this, id] { requestRevoke(id); });
    rowLayout->addLayout(first, 1);
    rowLayout->addLayout(second, 1);
    rowLayout->addWidget(revoke, 0, Qt::AlignTop | Qt::AlignRight);
    // The same condition as the "divided" part of the key; the two have to change together.
    if (index + 1 < m_shown.size())
        outer->addWidget(vaultDivider(row));
    // updateRevokeButtons reaches only rows that already exist. One that first scrolls into view
    // during a revocation or an outage gets its state here.
    const bool revoking = m_controller && m_controller->isRevoking(id);
    VorixBusyControl::setBusy(revoke, revoking);
    revoke->setEnabled(revoking || canChangeCredentials());
    return row;
}
