/*
 * Lays out the signed-in content without margins and runs the local agent's set-up around it. The
 * first show and a later change to signed-in both lead to refreshThenRegister(), which refreshes
 * the status and requests enabling when the agent is not registered. The agent's state changes are
 * watched separately: one that reports awaitingConsent can open the approval sheet, whose allow
 * button starts approveAgent(). Both controllers are held through QPointer, since either may be
 * destroyed before this widget.
 */
#include "LocalAgentBootstrap.h"

#include "Core/Auth/AuthController.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/LocalAgent/LocalAgentController.h"
#include "Support/AsyncKit.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QVBoxLayout>

using Kind = LocalAgentController::State::Kind;

// The last known sign-in state starts from the controller's current one, so a first stateChanged
// that leaves it as it was is not taken for a sign-in.
LocalAgentBootstrap::LocalAgentBootstrap(
    AuthController* auth, LocalAgentController* localAgent, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_localAgent(localAgent)
    , m_content(content)
    , m_lastAuthenticated(auth && auth->state().authenticated)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (auth)
        connect(auth, &AuthController::stateChanged, this,
            &LocalAgentBootstrap::onAuthenticationChanged);
    if (localAgent) {
        // A consent state that arrives while signed out or hidden opens nothing; the conditions
        // are looked at again only on the agent's next state change.
        connect(localAgent, &LocalAgentController::stateChanged, this, [this] {
            if (m_localAgent && m_localAgent->state().kind == Kind::awaitingConsent && m_auth
                && m_auth->state().authenticated && isVisible())
                askForApproval();
        });
    }
}

VorixSheet* LocalAgentBootstrap::approvalSheet() const { return m_approvalSheet.data(); }

void LocalAgentBootstrap::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding and showing the widget again does not repeat the set-up.
    if (m_appeared)
        return;
    m_appeared = true;
    refreshThenRegister();
}

void LocalAgentBootstrap::refreshThenRegister()
{
    if (!m_localAgent)
        return;
    QPointer<LocalAgentBootstrap> guard(this);
    Vorix::startDetached(
        m_localAgent,
        [guard, agent = m_localAgent, auth = m_auth]() -> QCoro::Task<void> {
            // The wait may outlast this widget, either controller or the sign-in, so all are
            // checked again before registering. The refresh itself runs even when signed out.
            co_await agent->refreshStatus();
            if (!guard || !agent || !auth || !auth->state().authenticated)
                co_return;
            if (agent->state().kind == Kind::notRegistered)
                co_await agent->requestEnable();
        },
        QStringLiteral("local agent bootstrap"));
}

void LocalAgentBootstrap::onAuthenticationChanged()
{
    if (!m_auth)
        return;
    const bool authenticated = m_auth->state().authenticated;
    // Only a flip of the flag counts. Starting signed out, reports of true, true, false, true
    // start a refresh at the first and the last.
    if (authenticated == m_lastAuthenticated)
        return;
    m_lastAuthenticated = authenticated;
    if (!authenticated) {
        m_lastSeenAuthenticated = false;
        return;
    }
    if (m_lastSeenAuthenticated)
        return;
    m_lastSeenAuthenticated = true;
    refreshThenRegister();
}

void LocalAgentBootstrap::askForApproval()
{
    // The flag is never cleared, so one instance asks at most once, even after "not now".
    if (m_askedForApproval || m_approvalSheet)
        return;
    m_askedForApproval = true;
    using Key = VorixL10n::Key;
    auto* sheet = new VorixSheet(VorixL10n::text(Key::settingsLocalAgentApprovalTitle), window());
    auto* message = new VorixLabel(VorixL10n::text(Key::settingsLocalAgentApprovalMessage),
        VorixFont::system(13), VorixTheme::ColorRole::textMuted);
    message->setWordWrap(true);
    sheet->addRow(message);
    VorixSecondaryButton* later
        = sheet->addSecondaryButton(VorixL10n::text(Key::settingsLocalAgentApprovalNotNow));
    VorixPrimaryButton* allow
        = sheet->addPrimaryButton(VorixL10n::text(Key::settingsLocalAgentApprovalAllow));
    later->setObjectName(QStringLiteral("notNow"));
    allow->setObjectName(QStringLiteral("allow"));
    connect(later, &QAbstractButton::clicked, sheet, &QDialog::reject);
    // The sheet's handler holds its own guarded pointer, so a click after the controller is gone
    // just closes the sheet.
    QPointer<LocalAgentController> agent = m_localAgent;
    connect(allow, &QAbstractButton::clicked, sheet, [sheet, agent] {
        sheet->accept();
        if (agent)
            Vorix::startDetached(
                agent, [agent]() -> QCoro::Task<void> { co_await agent->approveAgent(); },
                QStringLiteral("local agent approval"));
    });
    m_approvalSheet = sheet;
    sheet->open();
}
