#include "ModulesPane.h"
#include "RightPanelModulesView.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>
#include <QVBoxLayout>

ModulesPane::ModulesPane(
    const Sources& sources, RightPanelActions actions, const AppRoute& route, QWidget* parent)
    : QWidget(parent)
    , m_rightPanel(sources.rightPanel)
    , m_auth(sources.auth)
    , m_chat(sources.chat)
    , m_vault(sources.vault)
    , m_toolProviders(sources.toolProviders)
    , m_actions(std::move(actions))
    , m_route(route)
{
    setObjectName(QStringLiteral("modulesPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_outOfDate = new VorixOutOfDateNotice(this);
    m_outOfDate->setContentsMargins(16, 6, 16, 6);
    layout->addWidget(m_outOfDate);
    m_notLoadedRow = new QWidget(this);
    auto* notLoadedLayout = new QVBoxLayout(m_notLoadedRow);
    notLoadedLayout->setContentsMargins(16, 12, 16, 12);
    m_notLoaded = new VorixStateNotice(
        QString(), QString(), VorixStateNotice::Tone::danger, m_notLoadedRow);
    m_notLoaded->setObjectName(QStringLiteral("notLoadedNotice"));
    notLoadedLayout->addWidget(m_notLoaded);
    m_notLoadedRow->hide();
    layout->addWidget(m_notLoadedRow);
    m_modules = new RightPanelModulesView(this);
    layout->addWidget(m_modules, 1);
    layout->addStretch();

    if (m_rightPanel) {
        connect(m_rightPanel, &RightPanelController::snapshotChanged, this,
            &ModulesPane::scheduleRefresh);
        connect(m_rightPanel, &RightPanelController::isLoadingChanged, this,
            &ModulesPane::scheduleRefresh);
        connect(m_rightPanel, &RightPanelController::lastErrorChanged, this,
            &ModulesPane::scheduleRefresh);
    }
    if (m_auth)
        connect(m_auth, &AuthController::stateChanged, this, &ModulesPane::scheduleRefresh);
    if (m_chat && m_chat->sessionListStore())
        connect(m_chat->sessionListStore(), &SessionListStore::selectedSessionIDChanged, this,
            &ModulesPane::scheduleRefresh);
    refresh();
}

namespace {

// Whether the route's module shows the right panel's snapshot; the vault, settings and local
// tool modules read state of their own (the vault says itself when its data is old).
bool showsSnapshot(const AppRoute& route)
{
    switch (route.kind()) {
    case AppRoute::Kind::vault:
    case AppRoute::Kind::settings:
    case AppRoute::Kind::localExecutor:
    case AppRoute::Kind::browserTools:
        return false;
    default:
        return true;
    }
}

} // namespace

void ModulesPane::setRoute(const AppRoute& route)
{
    if (route == m_route)
        return;
    m_route = route;
    refresh();
}

void ModulesPane::setTime(const RelativeTimeFormatter& time)
{
    m_time = time;
    refresh();
}

void ModulesPane::setActions(const RightPanelActions& actions)
{
    m_actions = actions;
    refresh();
}

void ModulesPane::scheduleRefresh()
{
    // A refresh publishes snapshot, loading and error one after another: one update for all.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_refreshPending)
                refresh();
        },
        Qt::QueuedConnection);
}

void ModulesPane::refresh()
{
    m_refreshPending = false;
    const RightPanelModuleInputs shown = inputs();
    const bool failed = shown.snapshot.isOutOfDate && showsSnapshot(m_route);
    // Nothing has loaded and the load failed: the modules' empty states ("All clear", "No cron
    // jobs yet") would be claims about the account, so the failure stands in their place until
    // a load answers.
    const bool notLoaded = failed && !shown.snapshot.isLoaded;
    // The failure's reason stands in the gateway's detail while the snapshot is out of date: an
    // answer refused for its size, say, is told where the list it was for is shown, once (a
    // refresh the user asked for tells it in the error notice already).
    const std::optional<GatewayHealthDisplay>& gateway = shown.snapshot.dashboard.gateway;
    std::optional<UserErrorMessage> reason = failed && gateway ? gateway->detail : std::nullopt;
    if (reason && shown.lastError == reason->text())
        reason.reset();
    m_outOfDate->setReason(std::move(reason));
    m_outOfDate->setVisible(failed && !notLoaded);
    m_notLoadedRow->setVisible(notLoaded);
    if (notLoaded) {
        m_notLoaded->setTitle(VorixL10n::text(VorixL10n::Key::rightPanelNotLoaded));
        m_notLoaded->setDescription(shown.lastError.value_or(
            gateway && gateway->detail ? gateway->detail->text() : QString()));
    }
    m_modules->setVisible(!notLoaded);
    m_modules->setInputs(shown);
}

RightPanelModuleInputs ModulesPane::inputs() const
{
    RightPanelModuleInputs inputs;
    inputs.route = m_route;
    if (m_rightPanel) {
        inputs.snapshot = m_rightPanel->snapshot();
        inputs.isLoading = m_rightPanel->isLoading();
        inputs.lastError = m_rightPanel->lastError();
        inputs.attentionReplies = m_rightPanel->attentionReplies();
    }
    if (m_auth) {
        const AuthState& state = m_auth->state();
        if (!state.baseURL.isEmpty())
            inputs.backendURL = state.baseURL;
        inputs.accountEmail = state.email;
    }
    if (m_chat && m_chat->sessionListStore())
        inputs.activeSessionId = m_chat->sessionListStore()->selectedSessionID();
    inputs.actions = m_actions;
    inputs.vaultController = m_vault;
    inputs.toolProvidersController = m_toolProviders;
    inputs.time = m_time;
    return inputs;
}

void ModulesPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        scheduleRefresh();
}

void ModulesPane::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VorixTheme::color(VorixTheme::ColorRole::panel));
}
