/*
 * Drives the compact shell and its modules sheet through clicks, key presses and direct calls,
 * then reads the resulting state back from the widgets and the controllers. Most tests build a
 * CompactShell, whose view works on preview controllers owned by that struct. They check which
 * state belongs to whom: a tab choice stays in the compact view, while a chip of the sheet also
 * moves the shell's route. They also check that session actions reach the sheet but not the
 * modules tabs. Closing is followed by a short run of the event loop before the sheet is expected
 * to be gone.
 */
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Sidebar/SessionsSheet.h"

#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using VorixL10n::Key;

namespace {

// A compact shell over preview controllers (sample sessions and panel data, no backend).
struct CompactShell
{
    // Declared ahead of the chat controller, which is given its path: the folder exists before the
    // controller is made and is removed after the controller is destroyed.
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ChatController> chat { ChatController::preview(pending.path()) };
    std::unique_ptr<RightPanelController> rightPanel { RightPanelController::preview() };
    // Declared last and so destroyed first, while the model, the controllers and the defaults it
    // was given as raw pointers still exist. Moving it up would break that.
    std::unique_ptr<MobileShellView> view;

    // The controllers are passed as plain pointers and stay owned by this struct; those not set
    // here keep their default.
    explicit CompactShell(int width = 420)
    {
        ShellControllers controllers;
        controllers.auth = auth.get();
        controllers.chat = chat.get();
        controllers.rightPanel = rightPanel.get();
        view = std::make_unique<MobileShellView>(model.get(), controllers, &defaults);
        view->resize(width, 820);
        view->show();
    }
};

// Runs the event loop for 30 ms, which also carries out deletions that were deferred with
// deleteLater.
void settle() { QTest::qWait(30); }

// Starts at the chat tab, clicks through the others and ends at chat again, so leaving and
// returning are both covered.
TEST(MobileShellView, TabsShowTheirPagesAndTheModulesTabsTheirFixedRoutes)
{
    CompactShell shell;
    EXPECT_EQ(shell.view->selectedTab(), MobileTab::chat);
    EXPECT_TRUE(VorixAccessibleElement::isSelected(shell.view->tabButton(MobileTab::chat)));
    EXPECT_TRUE(shell.view->chatView()->isVisible());

    const struct
    {
        MobileTab tab;
        // The route the tab's modules pane must show; nullopt means the tab has no such pane, and
        // modulesTab must return null for it.
        std::optional<AppRoute> route;
    } rows[] = {
        { MobileTab::dashboard, AppRoute::dashboard() },
        { MobileTab::toolkit, AppRoute::toolkit(ToolkitTab::tools) },
        { MobileTab::usage, AppRoute::usage(UsageMode::default_) },
        { MobileTab::settings, std::nullopt },
        { MobileTab::chat, std::nullopt },
    };
    // Taken before the first click and compared after each one.
    const AppRoute shellRoute = shell.model->route();
    for (const auto& row : rows) {
        QTest::mouseClick(shell.view->tabButton(row.tab), Qt::LeftButton);
        EXPECT_EQ(shell.view->selectedTab(), row.tab);
        EXPECT_TRUE(shell.view->tabPage(row.tab)->isVisible()) << int(row.tab);
        // Goes over all five tabs after each click, so a former tab that stays selected or visible
        // fails as well as a new one that doesn't appear.
        for (MobileTab other : { MobileTab::dashboard, MobileTab::chat, MobileTab::toolkit,
                 MobileTab::usage, MobileTab::settings }) {
            EXPECT_EQ(
                VorixAccessibleElement::isSelected(shell.view->tabButton(other)), other == row.tab);
            EXPECT_EQ(shell.view->tabPage(other)->isVisible(), other == row.tab);
        }
        ModulesPane* modules = shell.view->modulesTab(row.tab);
        // An assertion, because the route is dereferenced below whenever a pane exists.
        ASSERT_EQ(modules != nullptr, row.route.has_value()) << int(row.tab);
        if (modules) {
            EXPECT_EQ(modules->route(), *row.route) << int(row.tab);
        }
        // Choosing a tab is the compact shell's own state, not a navigation.
        EXPECT_EQ(shell.model->route(), shellRoute);
    }
}

// The modules tabs stand apart from any session, so their panes get neither a session id nor the
// actions that work on one. An action that is not offered is an empty one, which tests as false.
TEST(MobileShellView, ModulesTabsGetNoSessionActionsNorSelectedSession)
{
    CompactShell shell;
    // With a session selected, the missing id below shows that it was held back, not that there
    // was none to pass.
    ASSERT_TRUE(shell.chat->sessionListStore()->selectedSessionID());
    for (MobileTab tab : { MobileTab::dashboard, MobileTab::toolkit, MobileTab::usage }) {
        const RightPanelModuleInputs inputs = shell.view->modulesTab(tab)->inputs();
        EXPECT_FALSE(inputs.actions.pinWorkingMemory);
        EXPECT_FALSE(inputs.actions.unpinWorkingMemory);
        EXPECT_FALSE(inputs.actions.deleteWorkingMemory);
        EXPECT_FALSE(inputs.actions.updateWorkingMemoryContent);
        EXPECT_FALSE(inputs.actions.toggleWorkingMemoryScope);
        EXPECT_FALSE(inputs.actions.setWorkingMemoryStatus);
        EXPECT_FALSE(inputs.actions.openChatSession);
        EXPECT_FALSE(inputs.activeSessionId);
        // The global modules' actions are all there.
        EXPECT_TRUE(inputs.actions.createCronJob && inputs.actions.runCronJob
            && inputs.actions.attentionAction && inputs.actions.submitFeedback
            && inputs.actions.loadFeedbackHistory && inputs.actions.setDeviceToolEnabled
            && inputs.actions.unlockSpendingCap && inputs.actions.toggleSkill);
        EXPECT_EQ(inputs.accountEmail, shell.auth->state().email);
        EXPECT_EQ(inputs.backendURL, std::optional<QString>(shell.auth->state().baseURL));
        EXPECT_EQ(inputs.snapshot, shell.rightPanel->snapshot());
    }
    // An empty base URL gives the modules none.
    shell.auth->setBaseURL(QString());
    // The inputs are read afresh from the same pane, so the change must have reached a tab that
    // already exists. The optional is empty here, not an optional holding an empty string.
    EXPECT_FALSE(shell.view->modulesTab(MobileTab::dashboard)->inputs().backendURL);
}

TEST(MobileShellView, LabelsAndTitlesFollowTheInterfaceLanguage)
{
    CompactShell shell;
    const struct
    {
        MobileTab tab;
        Key key;
    } rows[] = {
        { MobileTab::dashboard, Key::routeDashboard },
        { MobileTab::chat, Key::navChat },
        { MobileTab::toolkit, Key::routeToolkit },
        { MobileTab::usage, Key::routeUsage },
        { MobileTab::settings, Key::commonSettings },
    };
    LocaleSetting& locale = LocaleSetting::instance();
    // English comes last, which leaves the shared setting there for the tests that follow. It also
    // makes the second round a real change back from Japanese.
    for (VorixLocale language : { VorixLocale::jaJP, VorixLocale::enUS }) {
        locale.setLocale(language);
        // The event is sent by hand, as nothing in this test passes the setting's change on to the
        // view. sendEvent returns after it has been handled, so the texts can be read at once.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(shell.view.get(), &change);
        for (const auto& row : rows) {
            EXPECT_EQ(shell.view->tabButton(row.tab)->text(), VorixL10n::text(row.key));
            // The chat page is not expected to have the compact title or the pill looked up below.
            if (row.tab == MobileTab::chat)
                continue;
            auto* title = shell.view->tabPage(row.tab)->findChild<VorixLabel*>(
                QStringLiteral("compactTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), VorixL10n::text(row.key));
            // Every header carries the pill, whatever the state.
            EXPECT_NE(
                shell.view->tabPage(row.tab)->findChild<QWidget*>(QStringLiteral("runningPill")),
                nullptr);
        }
        // The comparisons above take both sides from the current language and would hold even if
        // setLocale did nothing. This one uses a literal: the tab must read "Dashboard" in the
        // English round and something else in the Japanese one.
        EXPECT_EQ(
            shell.view->tabButton(MobileTab::dashboard)->text() == QStringLiteral("Dashboard"),
            language == VorixLocale::enUS);
    }
}

TEST(MobileShellView, ChatButtonsOpenTheSessionsAndModulesSheets)
{
    CompactShell shell;
    CenterChatView* chat = shell.view->chatView();
    ASSERT_NE(chat->leadingButton(), nullptr);

    chat->leadingButton()->click();
    // A QPointer turns null when its sheet is deleted, so the test can keep it across the closing
    // without a dangling pointer.
    QPointer<SessionsSheet> sessions = shell.view->sessionsSheet();
    ASSERT_TRUE(sessions);
    EXPECT_TRUE(sessions->isVisible());
    // A second tap raises the open sheet instead of opening another.
    chat->leadingButton()->click();
    EXPECT_EQ(shell.view->sessionsSheet(), sessions.data());
    sessions->findChild<QAbstractButton*>(QStringLiteral("closeSessions"))->click();
    settle();
    // The view must have let go of the closed sheet, or the next tap would raise one that is gone.
    EXPECT_FALSE(shell.view->sessionsSheet());

    // The right panel button: the session's context, the working memory alone, no chips.
    for (const bool byEscape : { false, true }) {
        // The first round closes by the button, the second by Escape, which also shows that the
        // sheet opens again after being closed.
        chat->rightPanelButton()->click();
        QPointer<ModulesSheet> modules = shell.view->modulesSheet();
        ASSERT_TRUE(modules);
        EXPECT_TRUE(modules->isVisible());
        EXPECT_EQ(modules->sheetRoute(), AppRoute::workingMemory(WorkingMemoryTab::all));
        EXPECT_EQ(modules->chipStrip(), nullptr);
        EXPECT_EQ(modules->pane()->inputs().activeSessionId,
            shell.chat->sessionListStore()->selectedSessionID());
        // Here the session's actions and id are present, the opposite of what the modules tabs
        // get.
        EXPECT_TRUE(modules->pane()->inputs().actions.pinWorkingMemory);
        if (byEscape)
            QTest::keyClick(modules, Qt::Key_Escape);
        else
            modules->findChild<QAbstractButton*>(QStringLiteral("closeModules"))->click();
        settle();
        // Null means the sheet was deleted on closing, not merely hidden.
        EXPECT_FALSE(modules) << byEscape;
        EXPECT_FALSE(shell.view->modulesSheet());
    }
    EXPECT_EQ(shell.view->selectedTab(), MobileTab::chat);
}

TEST(ModulesSheet, InitialRouteFollowsTheShellRouteWhenItBelongsToTheSession)
{
    const QList<AppRoute> offered
        = { AppRoute::dashboard(), AppRoute::workingMemory(WorkingMemoryTab::all) };
    // Not among the offered routes, so a result of usage can come from this argument alone.
    const AppRoute created = AppRoute::usage(UsageMode::default_);
    // A working-memory route is kept with its own tab, even when the list offers another tab of it
    // or is empty. Other routes give way to the first one offered, here the dashboard, and with an
    // empty list to the created route: the last row yields usage.
    const struct
    {
        AppRoute shell;
        QList<AppRoute> routes;
        AppRoute shown;
    } rows[] = {
        { AppRoute::workingMemory(WorkingMemoryTab::overdue), offered,
            AppRoute::workingMemory(WorkingMemoryTab::overdue) },
        { AppRoute::workingMemory(WorkingMemoryTab::active), {},
            AppRoute::workingMemory(WorkingMemoryTab::active) },
        { AppRoute::toolkit(ToolkitTab::mcp), offered, AppRoute::dashboard() },
        { AppRoute::settings(SettingsCategory::about), offered, AppRoute::dashboard() },
        { AppRoute::dashboard(), {}, created },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ModulesSheet::chooseInitialRoute(row.shell, row.routes, created), row.shown)
            << row.shell.routeID().toStdString();
}

// Builds the sheet directly with four routes, since the one opened from the chat has no chip
// strip.
TEST(ModulesSheet, ChipsSwitchTheModuleAndTheShellRoute)
{
    CompactShell shell;
    const QList<AppRoute> routes = { AppRoute::workingMemory(WorkingMemoryTab::all),
        AppRoute::dashboard(), AppRoute::toolkit(ToolkitTab::tools), AppRoute::vault() };
    ModulesPane::Sources sources;
    sources.rightPanel = shell.rightPanel.get();
    sources.auth = shell.auth.get();
    sources.chat = shell.chat.get();
    QPointer<ModulesSheet> sheet = new ModulesSheet(
        shell.model.get(), sources, {}, routes, AppRoute::dashboard(), shell.view.get());
    sheet->open();
    ASSERT_NE(sheet->chipStrip(), nullptr);
    const QList<PanelButton*> chips = sheet->routeChips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0]->text(), VorixL10n::text(Key::routeWorkingMemory));
    // A route without a title shows an empty chip.
    EXPECT_TRUE(chips[3]->text().isEmpty());
    // The first offered route is shown, although the dashboard was passed as the route after the
    // list.
    EXPECT_EQ(sheet->sheetRoute(), routes[0]);
    EXPECT_TRUE(VorixAccessibleElement::isSelected(chips[0]));

    // Unlike a tab of the compact shell, a chip moves three things together: the sheet's route,
    // the model's route and the pane's.
    chips[2]->click();
    EXPECT_EQ(sheet->sheetRoute(), AppRoute::toolkit(ToolkitTab::tools));
    EXPECT_EQ(shell.model->route(), AppRoute::toolkit(ToolkitTab::tools));
    EXPECT_EQ(sheet->pane()->route(), AppRoute::toolkit(ToolkitTab::tools));
    for (int i = 0; i < chips.size(); ++i)
        EXPECT_EQ(VorixAccessibleElement::isSelected(chips[i]), i == 2);
    EXPECT_TRUE(sheet->isVisible());
    // Deleted while the model and controllers it was given are still alive; its parent view then
    // has nothing left to delete.
    delete sheet;
}

TEST(ModulesSheet, OpeningASessionSelectsItFocusesTheComposerAndKeepsTheSheet)
{
    CompactShell shell;
    shell.view->showModulesSheet();
    ModulesSheet* sheet = shell.view->modulesSheet();
    ASSERT_NE(sheet, nullptr);
    const QList<ChatSessionSummary> sessions = shell.chat->sessionListStore()->sessions();
    // The test needs a session besides the selected one, and the assertion below makes sure the
    // last is not already selected. Otherwise the selection check would pass without any switch.
    ASSERT_GE(sessions.size(), 2);
    const QString other = sessions.last().id;
    ASSERT_NE(shell.chat->sessionListStore()->selectedSessionID(), std::optional(other));
    // Remembered before the action, as a changed token is the sign that focus for the composer was
    // requested.
    const QUuid token = shell.chat->composerStore()->composerFocusToken();

    // Calls the action the way a module in the pane would, without depending on one that shows a
    // link to a session.
    sheet->pane()->inputs().actions.openChatSession(other);
    // Opening may finish later, so this waits for the new token and goes on as soon as it appears;
    // 60 seconds is just the upper limit.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell.chat->composerStore()->composerFocusToken() != token; }, 60000));
    EXPECT_EQ(shell.chat->sessionListStore()->selectedSessionID(), std::optional(other));
    // The same sheet object is still the view's current one, so it was not closed and replaced by
    // another.
    EXPECT_EQ(shell.view->modulesSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
}

} // namespace
