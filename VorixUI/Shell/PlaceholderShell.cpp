#include "PlaceholderShell.h"

#include "AdaptiveRootShell.h"
#include "DesktopShellView.h"
#include "MobileShellView.h"
#include "ModulesSheet.h"
#include "ShellAnnouncements.h"
#include "TranscriptReadingPosition.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Settings/SettingsDiagnosticsController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/PolkitPresenceVerifier.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellHostTasks.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/Controls/TypedText.h"
#include "VorixUI/Settings/CompactSettingsTab.h"
#include "VorixUI/Settings/SettingsDetachedView.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"
#include "VorixUI/Vault/VaultDispensePresenter.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

using Role = VorixTheme::ColorRole;

namespace {

// Who is signed in and a way to sign out, until the session sidebar takes the column.
QWidget* accountColumn(AuthController* auth)
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setAutoFillBackground(true);
    QPalette palette = column->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(Role::sidebar));
    column->setPalette(palette);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    auto* account = new VorixLabel(QString(), VorixFont::system(13), Role::textMuted);
    account->setObjectName(QStringLiteral("account"));
    account->setElideMode(Qt::ElideMiddle);
    layout->addWidget(account);
    auto* signOut
        = new VorixSecondaryButton(VorixL10n::text(VorixL10n::Key::settingsSignOut), std::nullopt);
    signOut->setObjectName(QStringLiteral("signOut"));
    layout->addWidget(signOut);

    QPointer<AuthController> guard(auth);
    auto showAccount = [guard, account] {
        if (guard)
            account->setText(
                guard->state().email.value_or(guard->state().owner.value_or(QString())));
    };
    showAccount();
    // The backend may report the address only after the sign-in answer.
    QObject::connect(auth, &AuthController::stateChanged, account, showAccount);
    QObject::connect(signOut, &QAbstractButton::clicked, column, [guard] {
        if (guard)
            guard->signOut();
    });
    return column;
}

QWidget* plainColumn(const QString& name, Role role)
{
    auto* column = new QWidget;
    column->setObjectName(name);
    column->setAutoFillBackground(true);
    QPalette palette = column->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(role));
    column->setPalette(palette);
    return column;
}

// What the right panel's modules are fed from, in the column and in the sheet alike.
ModulesPane::Sources rightPanelSources(const ShellControllers& controllers)
{
    return { controllers.rightPanel, controllers.auth, controllers.chat, controllers.vault,
        controllers.toolProviders };
}

} // namespace

PlaceholderShell::PlaceholderShell(
    ShellControllers controllers, Vorix::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent)
    , m_controllers(controllers)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("placeholderShell"));
    for (QObject* controller : m_controllers.owned()) {
        if (controller)
            controller->setParent(this);
    }
    m_model = ShellViewModel::createInitial(this);

    ShellHostTasks::Hooks hooks;
    QPointer<ChatController> chat(m_controllers.chat);
    QPointer<RightPanelController> rightPanel(m_controllers.rightPanel);
    if (chat) {
        hooks.launchLoad = [chat]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->loadAtLaunch();
        };
        hooks.markBackgrounded = [chat] {
            if (chat)
                chat->didEnterBackground();
        };
        hooks.markActive = [chat] {
            if (chat)
                chat->didBecomeActive();
        };
    }
    if (rightPanel) {
        hooks.refreshRightPanel = [rightPanel](bool silent) -> QCoro::Task<void> {
            if (rightPanel)
                co_await rightPanel->refresh(silent);
        };
    }
    QPointer<SettingsDiagnosticsController> diagnostics(m_controllers.diagnostics);
    if (diagnostics) {
        hooks.refreshDiagnostics = [diagnostics]() -> QCoro::Task<void> {
            if (diagnostics)
                co_await diagnostics->refresh();
        };
    }
    QPointer<UserPreferencesController> preferences(m_controllers.preferences);
    if (preferences) {
        hooks.refreshPreferences = [preferences]() -> QCoro::Task<void> {
            if (preferences)
                co_await preferences->load();
        };
    }
    QPointer<VaultManagementController> vault(m_controllers.vault);
    if (vault) {
        hooks.pollPendingDispenses = [vault](std::chrono::milliseconds interval,
                                         Vorix::CancelToken token) -> QCoro::Task<void> {
            if (vault)
                co_await vault->runPendingDispensePoller(interval, token);
        };
    }
    m_tasks = new ShellHostTasks(std::move(hooks), this);
    if (chat) {
        ComposerStore* composer = chat->composerStore();
        connect(composer, &ComposerStore::streamingSessionIDsChanged, m_tasks,
            [this, composer] { m_tasks->setHasActiveStreams(composer->isAnySessionStreaming()); });
    }

    DesktopShellView::Content content;
    if (chat) {
        auto* emojis = new SessionEmojiFrequencyStore(
            *m_defaults, SessionEmojiFrequencyStore::defaultStorageKey, 6, this);
        QPointer<AuthController> auth(m_controllers.auth);
        content.makeSidebar = [this, chat, auth, emojis]() -> QWidget* {
            return new DesktopSidebar(
                m_model, chat, auth, emojis, [this] { m_desktop->hideSidebar(); });
        };
    } else {
        content.sidebar = accountColumn(m_controllers.auth);
    }
    CenterChatView* chatView = nullptr;
    if (chat) {
        auto* paneModel = new ChatPaneModel(this);
        ChatPaneBinding::bind(paneModel, chat, m_defaults);
        paneModel->onToggleRightPanel = [this] { m_desktop->toggleRightPanel(); };
        // The show-sidebar control exists from the start and is shown only while the sidebar
        // is hidden.
        paneModel->onShowSidebar = [this] { m_desktop->showSidebar(); };
        paneModel->onTapCustomPreset = [this] { m_desktop->openModelSettings(); };
        paneModel->onTapManageModels = [this] { m_desktop->openModelSettings(); };
        ChatPaneBinding::bindViewer(paneModel, m_controllers.auth);
        chatView = new CenterChatView(paneModel, false);
        m_desktopChat = chatView;
        content.chatColumn = chatView;
    } else {
        content.chatColumn = plainColumn(QStringLiteral("chatColumn"), Role::centerBg);
    }
    if (rightPanel) {
        content.rightPanel = new RightPanelColumn(
            m_model, rightPanelSources(m_controllers), [this] { m_desktop->closeRightPanel(); });
        content.showModulesSheet = [this] { showDesktopModulesSheet(); };
    } else {
        content.rightPanel = plainColumn(QStringLiteral("rightPanelColumn"), Role::panel);
    }
    content.makeDetached = [this]() -> QWidget* {
        // The show-sidebar button shows only while the sidebar is hidden.
        return new SettingsDetachedView(
            m_model, m_controllers.settings(), [this] { m_desktop->showSidebar(); }, m_desktop);
    };
    m_desktop = new DesktopShellView(m_model, m_defaults, std::move(content));
    if (chatView && chatView->leadingButton()) {
        QAbstractButton* showSidebar = chatView->leadingButton();
        showSidebar->setVisible(!m_model->sidebarState().isVisible);
        connect(
            m_desktop, &DesktopShellView::sidebarHiddenChanged, showSidebar, &QWidget::setVisible);
    }

    if (chatView) {
        // Pressed while the panel is on screen: asked for and with room for it.
        chatView->setRightPanelShown(m_desktop->rightPanelShown());
        connect(m_desktop, &DesktopShellView::rightPanelShownChanged, chatView,
            &CenterChatView::setRightPanelShown);
    }

    // A pending credential request of the agent is put before the user whatever page shows.
    // Once answered, the keyboard is back where it was, or at the composer when it was nowhere
    // (the request came as the window first showed).
    if (vault) {
        auto* presenter
            = new VaultDispensePresenter(vault, std::make_shared<PolkitPresenceVerifier>(), this);
        connect(presenter, &VaultDispensePresenter::sheetClosed, this, [this] {
            QMetaObject::invokeMethod(
                this, &PlaceholderShell::focusComposerUnlessFocused, Qt::QueuedConnection);
        });
    }

    // Losing the service, getting it back and a message not sent are told to a screen reader
    // wherever the keyboard is.
    new ShellAnnouncements(m_controllers.chat ? m_controllers.chat->pendingStore() : nullptr, this);

    m_root = new AdaptiveRootShell(
        m_desktop,
        [this](QWidget* parent) {
            return new MobileShellView(
                m_model, m_controllers, m_defaults,
                [this](QWidget* page) { return makeCompactSettingsBody(page); }, parent);
        },
        this);
    connect(m_root, &AdaptiveRootShell::switched, this, &PlaceholderShell::carryReadingPosition);
    connect(m_root, &AdaptiveRootShell::switched, this, [this](QWidget* from, QWidget* to) {
        if (to != m_desktop) {
            closeDesktopModulesSheet(false);
            carryModuleTabs(from, to);
        } else {
            carryModuleTabs(from, to);
            carryCompactModulesSheet(from);
        }
    });
    connect(m_desktop, &DesktopShellView::rightPanelRoomChanged, this, [this](bool hasRoom) {
        if (hasRoom)
            closeDesktopModulesSheet(true);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_root);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        &PlaceholderShell::updateScenePhase);
    // Tab walks each column top to bottom (sidebar, chat, right panel), however often their
    // rows are rebuilt.
    VorixTabOrder::keep(this);
}

PlaceholderShell::~PlaceholderShell()
{
    // Nothing the tasks call may run once the views and controllers start to go.
    m_tasks->stop();
    delete m_root;
}

MobileShellView* PlaceholderShell::compact() const
{
    return qobject_cast<MobileShellView*>(m_root->compact());
}

ModulesSheet* PlaceholderShell::desktopModulesSheet() const { return m_desktopModulesSheet; }

void PlaceholderShell::showDesktopModulesSheet()
{
    // Every tab of the column as a chip, opened at the place the column would show (also one
    // without a tab, such as the vault); asked again while open, it moves there.
    const AppRoute place = m_model->rightPanelState().selectedRoute;
    ModulesSheet* sheet = VorixSheet::raiseOrOpen(m_desktopModulesSheet, [this, place] {
        return new ModulesSheet(m_model, rightPanelSources(m_controllers), {},
            RightPanelColumn::tabRoutes(), place, m_desktop);
    });
    sheet->showRoute(place);
}

void PlaceholderShell::closeDesktopModulesSheet(bool intoColumn)
{
    const QPointer<ModulesSheet> sheet = m_desktopModulesSheet;
    if (!sheet || !sheet->isVisible())
        return;
    const TypedText typed = TypedText::take(sheet);
    const AppRoute place = sheet->sheetRoute();
    sheet->close();
    // Under the compact layout, which has its own, what was typed waits in the column for the
    // next wide window.
    if (intoColumn || typed.hasText())
        showInColumn(place, typed, intoColumn);
}

void PlaceholderShell::showInColumn(const AppRoute& place, const TypedText& typed, bool focus)
{
    QWidget* column = m_desktop->findChild<RightPanelColumn*>();
    if (!column)
        return;
    RightPanelState state = m_model->rightPanelState();
    state.isVisible = true;
    state.selectedRoute = place;
    m_model->setRightPanelState(state);
    typed.restoreInto(column, focus);
}

void PlaceholderShell::carryCompactModulesSheet(QWidget* compact)
{
    auto* shell = qobject_cast<MobileShellView*>(compact);
    const QPointer<ModulesSheet> sheet = shell ? shell->modulesSheet() : nullptr;
    if (!sheet || !sheet->isVisible())
        return;
    // A sheet open over it (an item being edited) keeps it, and the compact layout, open.
    for (VorixSheet* over : sheet->findChildren<VorixSheet*>()) {
        if (over->isVisible())
            return;
    }
    const TypedText typed = TypedText::take(sheet);
    const AppRoute place = sheet->sheetRoute();
    sheet->close();
    if (m_desktop->rightPanelFits()) {
        showInColumn(place, typed, true);
        return;
    }
    RightPanelState state = m_model->rightPanelState();
    state.selectedRoute = place;
    m_model->setRightPanelState(state);
    showDesktopModulesSheet();
    if (m_desktopModulesSheet)
        typed.restoreInto(m_desktopModulesSheet);
}

void PlaceholderShell::carryModuleTabs(QWidget* from, QWidget* to)
{
    auto* column = m_desktop->findChild<RightPanelColumn*>();
    RightPanelModulesView* columnView = column ? column->modulesView() : nullptr;
    if (!columnView)
        return;
    constexpr MobileTab moduleTabs[]
        = { MobileTab::dashboard, MobileTab::toolkit, MobileTab::usage };
    if (auto* compact = qobject_cast<MobileShellView*>(to)) {
        // The column's module had the keyboard: the tab showing the same module takes it.
        QHash<QString, TypedText> typed = columnView->typedByModule();
        const bool focused = from == m_desktop && column->isVisible()
            && typed.value(columnView->shownModuleKey()).hadFocus();
        bool keyboardTaken = false;
        for (const MobileTab tab : moduleTabs) {
            ModulesPane* pane = compact->modulesTab(tab);
            if (!pane)
                continue;
            // A tab shows one module for good: it takes that module's text only.
            const QString key = pane->modulesView()->shownModuleKey();
            const bool takesKeyboard = focused && key == columnView->shownModuleKey();
            if (takesKeyboard)
                compact->selectTab(tab);
            keyboardTaken = keyboardTaken || takesKeyboard;
            if (typed.contains(key))
                pane->modulesView()->takeOverTyped({ { key, typed.take(key) } }, takesKeyboard);
        }
        // The session's modules (working memory) show in the "Session context" sheet: it takes
        // their text, and opens with the keyboard where the column had it when that module holds
        // typed text (an empty field is no reason to open a sheet).
        std::optional<AppRoute> keyboardAt;
        const AppRoute shown = m_model->rightPanelState().selectedRoute;
        if (focused && !keyboardTaken && shown.scope() == RouteScope::sessionScoped
            && typed.value(columnView->shownModuleKey()).hasText())
            keyboardAt = shown;
        compact->takeOverSheetTyped(typed, keyboardAt);
        return;
    }
    auto* compact = qobject_cast<MobileShellView*>(from);
    if (!compact || to != m_desktop)
        return;
    QHash<QString, TypedText> typed;
    std::optional<AppRoute> focusedRoute;
    for (const MobileTab tab : moduleTabs) {
        ModulesPane* pane = compact->modulesTab(tab);
        if (!pane)
            continue;
        const QString key = pane->modulesView()->shownModuleKey();
        const TypedText shown = pane->modulesView()->typedByModule().value(key);
        typed.insert(key, shown);
        if (shown.hadFocus())
            focusedRoute = pane->route();
    }
    if (!focusedRoute) {
        columnView->takeOverTyped(typed, false);
        return;
    }
    // The keyboard was in a tab's module: the desktop shows that module, in the column, or in
    // the modules sheet while the column has no room.
    RightPanelState state = m_model->rightPanelState();
    state.selectedRoute = *focusedRoute;
    const bool fits = m_desktop->rightPanelFits();
    state.isVisible = state.isVisible || fits;
    m_model->setRightPanelState(state);
    columnView->takeOverTyped(typed, fits);
    if (fits)
        return;
    showDesktopModulesSheet();
    if (m_desktopModulesSheet)
        m_desktopModulesSheet->pane()->modulesView()->takeOverTyped(typed, true);
}

QWidget* PlaceholderShell::makeCompactSettingsBody(QWidget* parent)
{
    return new CompactSettingsTab(m_model, m_controllers.settings(), parent);
}

void PlaceholderShell::carryReadingPosition(QWidget* from, QWidget* to)
{
    // Two chat columns, one per layout, show the same session from the same stores: the
    // selection and the draft live there. Only the reader's place in the transcript lives in
    // the column, so it moves with the switch.
    auto chatOf = [this](QWidget* layout) -> CenterChatView* {
        if (layout == m_desktop)
            return m_desktopChat;
        if (auto* compact = qobject_cast<MobileShellView*>(layout))
            return compact->chatView();
        return nullptr;
    };
    CenterChatView* source = chatOf(from);
    CenterChatView* target = chatOf(to);
    if (!source || !target)
        return;
    // The composer that had the keyboard hands it to the new layout's composer, which shows the
    // same draft, with the cursor and selection where they were; anywhere else in the old layout
    // the keyboard rests on a place of the window (VorixKeyboardPlace) as the layout goes.
    if (source->composer() && target->composer()) {
        ComposerTextInput* was = source->composer()->input();
        ComposerTextInput* now = target->composer()->input();
        if (VorixKeyboardPlace::holdsKeyboard(was) && was->toPlainText() == now->toPlainText()) {
            const QTextCursor typing = was->textCursor();
            QTextCursor cursor = now->textCursor();
            cursor.setPosition(typing.anchor());
            cursor.setPosition(typing.position(), QTextCursor::KeepAnchor);
            now->setTextCursor(cursor);
            VorixKeyboardPlace::handOver(was, now);
        }
    }
    source->flushTranscript();
    const TranscriptReadingPosition position = TranscriptReadingPosition::of(*source->transcript());
    // The new layout's columns take their sizes from pending layout requests; the rows must be
    // laid out at the final width before the position is applied, or they wrap differently.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    target->flushTranscript();
    position.applyTo(*target->transcript());
}

void PlaceholderShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* top = window(); top && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    m_tasks->start();
    updateScenePhase();
    if (!std::exchange(m_shownOnce, true))
        focusComposerUnlessFocused();
}

void PlaceholderShell::focusComposerUnlessFocused()
{
    // The window's focus child, also while another window (a sheet) is active.
    if (QWidget* focused = window()->focusWidget(); focused && isAncestorOf(focused))
        return;
    CenterChatView* chat = compact() ? compact()->chatView() : m_desktopChat;
    if (chat && chat->composer())
        VorixTabOrder::focusWhenShown(chat->composer()->input());
}

bool PlaceholderShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateScenePhase();
    return QWidget::eventFilter(watched, event);
}

void PlaceholderShell::updateScenePhase()
{
    // A minimised or hidden window is in the background whatever the application state says.
    const bool hidden
        = !m_watchedWindow || m_watchedWindow->isMinimized() || !m_watchedWindow->isVisible();
    if (hidden) {
        m_tasks->setScenePhase(ShellHostTasks::ScenePhase::background);
        return;
    }
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
        m_tasks->setScenePhase(ShellHostTasks::ScenePhase::active);
        break;
    case Qt::ApplicationInactive:
        m_tasks->setScenePhase(ShellHostTasks::ScenePhase::inactive);
        break;
    default:
        m_tasks->setScenePhase(ShellHostTasks::ScenePhase::background);
        break;
    }
}
