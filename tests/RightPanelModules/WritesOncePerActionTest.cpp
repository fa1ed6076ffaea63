#include "API/VorixAPIClientFactory.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"
#include "ModulesOverBackend.h"
#include "support/ControlWalk.h"
#include "support/ModuleRoutes.h"
#include "support/TestBackend.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

// Every control of the right panel's views pressed twice while its write is held at the backend
// starts one request (see ControlWalk): every module route is walked, with tool providers and a
// vault of its own.

namespace writesOnce {

using namespace modulesOverBackend;

class WritesOncePerAction : public ModulesOverBackend
{
};

} // namespace writesOnce

using namespace writesOnce;

TEST_F(WritesOncePerAction, EveryControlOfTheViewsSendsOneWritePerPress)
{
    ControlWalk::Reach reach;
    const QList<AppRoute> routes = VorixTest::moduleRoutes();
    for (qsizetype routeIndex = 0; routeIndex < routes.size(); ++routeIndex) {
        OpenPane open;
        ControlWalk::View view = paneView(
            open, [&](RightPanelController* panel) { return paneFor(panel, routes[routeIndex]); });
        ControlWalk::walk(view, gate,
            "route " + routes[routeIndex].routeID().toStdString() + " "
                + std::to_string(routeIndex),
            reach);
        if (HasFatalFailure())
            return;
    }
    // The walk reached the forms that stay open until the backend took them.
    for (const char* form : { "CronJobEditorSheet", "SkillEditorSheet", "WorkingMemoryEditSheet",
             "MCPServerEditSheet", "MCPServersJSONSheet", "VaultEnrollmentSheet" })
        EXPECT_TRUE(reach.savedFrom.contains(QLatin1String(form))) << form << " not reached";
    // ... and the controls that write at a press: the spending cap's, the feedback's, and the
    // actions of the menus built when they open.
    const QString wrote = reach.wroteFrom.join(QLatin1Char('\n'));
    for (const char* control :
        { "usageThreshold-", "usageHardStop", "usageUnlock", "feedbackSend", "context menu" })
        EXPECT_TRUE(wrote.contains(QLatin1String(control))) << control << " not reached";
}

// The working memory panel is built anew (a language change) while a pin is held at the backend:
// the new pin field is busy until the pin ended, so the text goes out once; once the backend
// took it the field is empty, once it refused it the text is there to be pinned again.
TEST_F(WritesOncePerAction, APinOnItsWayWhileThePanelIsBuiltAnewGoesOutOnce)
{
    for (const int answer : { 200, 400 }) {
        const std::string where = "answered " + std::to_string(answer);
        gate.setOpen(false);
        auto panel = controller();
        auto pane = paneFor(panel.get(), AppRoute::workingMemory(WorkingMemoryTab::all));
        const auto pinField = [&]() -> VorixSearchField* {
            for (auto* field :
                pane->findChildren<VorixSearchField*>(WorkingMemoryPanel::pinFieldName())) {
                if (field->isVisibleTo(pane.get()))
                    return field;
            }
            return nullptr;
        };
        QPointer<VorixSearchField> field = pinField();
        ASSERT_TRUE(field) << where;
        const int before = writes();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; })) << where;

        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(pane->modulesView(), &change);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shown(pane.get());
        ASSERT_TRUE(heldEventually([&] { return !field && pinField(); }))
            << where << ": the panel was built anew";
        const QPointer<VorixSearchField> again = pinField();
        const QPointer<VorixSecondaryButton> pinButton
            = again->parentWidget()->findChild<VorixSecondaryButton*>();
        ASSERT_TRUE(pinButton) << where;
        EXPECT_TRUE(VorixBusyControl::isBusy(pinButton)) << where << ": busy while the pin is held";
        if (again->text().isEmpty())
            QTest::keyClicks(again->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(again->lineEdit(), Qt::Key_Return);
        pinButton->click();

        gate.setOpen(true, answer);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !panel->isLoading() && pinButton
                && !VorixBusyControl::isBusy(pinButton);
        })) << where;
        settle(panel.get());
        EXPECT_EQ(writes() - before, 1) << where;
        ASSERT_TRUE(again) << where;
        EXPECT_EQ(again->text(), answer == 200 ? QString() : QStringLiteral("Buy oat milk"))
            << where;
        EXPECT_FALSE(again->lineEdit()->isReadOnly()) << where;
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A pin held at the backend while the user opens another module and comes back: once the backend
// took it the pin field built again is empty, once it refused it the text is there to be pinned
// again, though no pin field was shown when the answer came.
TEST_F(WritesOncePerAction, APinThatEndsWhileAnotherModuleIsOpenEndsInThePinFieldBuiltAgain)
{
    for (const int answer : { 200, 400 }) {
        const std::string where = "answered " + std::to_string(answer);
        gate.setOpen(false);
        auto panel = controller();
        const AppRoute workingMemory = AppRoute::workingMemory(WorkingMemoryTab::all);
        auto pane = paneFor(panel.get(), workingMemory);
        const auto pinField = [&]() -> VorixSearchField* {
            for (auto* field :
                pane->findChildren<VorixSearchField*>(WorkingMemoryPanel::pinFieldName())) {
                if (field->isVisibleTo(pane.get()))
                    return field;
            }
            return nullptr;
        };
        ASSERT_TRUE(pinField()) << where;
        const int before = writes();
        QTest::keyClicks(pinField()->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(pinField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; })) << where;

        pane->setRoute(AppRoute::dashboard());
        shown(pane.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(pinField()) << where;
        gate.setOpen(true, answer);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !panel->isLoading()
                && panel->snapshot().writesOnTheirWay.isEmpty();
        })) << where;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        pane->setRoute(workingMemory);
        shown(pane.get());
        ASSERT_TRUE(heldEventually([&] { return pinField() != nullptr; })) << where;
        EXPECT_EQ(pinField()->text(), answer == 200 ? QString() : QStringLiteral("Buy oat milk"))
            << where;
        EXPECT_FALSE(pinField()->lineEdit()->isReadOnly()) << where;
        settle(panel.get());
        EXPECT_EQ(writes() - before, 1) << where;
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The dashboard is built anew (a language change) while a feedback is held at the backend: the
// new card's Send is busy until that feedback ended, so it goes out once.
TEST_F(WritesOncePerAction, AFeedbackOnItsWayWhileTheDashboardIsBuiltAnewGoesOutOnce)
{
    gate.setOpen(false);
    auto panel = controller();
    auto pane = paneFor(panel.get(), AppRoute::dashboard());
    const auto send = [&]() -> QAbstractButton* {
        for (auto* button : pane->findChildren<QAbstractButton*>(QStringLiteral("feedbackSend"))) {
            if (button->isVisibleTo(pane.get()))
                return button;
        }
        return nullptr;
    };
    QPointer<QAbstractButton> first = send();
    ASSERT_TRUE(first);
    const int before = writes();
    fillTexts(pane.get());
    first->click();
    ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; }));

    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(pane->modulesView(), &change);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown(pane.get());
    ASSERT_TRUE(heldEventually([&] { return !first && send(); })) << "the card was built anew";
    const QPointer<QAbstractButton> again = send();
    fillTexts(pane.get());
    shown(pane.get());
    EXPECT_TRUE(VorixBusyControl::isBusy(again)) << "busy while the feedback is held";
    again->click();

    gate.setOpen(true);
    ASSERT_TRUE(heldEventually([&] {
        return gate.held() == 0 && !panel->isLoading()
            && panel->snapshot().writesOnTheirWay.isEmpty() && again && again->isEnabled()
            && !VorixBusyControl::isBusy(again);
    })) << "live again once it ended";
    settle(panel.get());
    EXPECT_EQ(writes() - before, 1);
}

// The right panel's modules in the sheet each layout opens (the compact layout's context sheet,
// the desktop's sheet where the window has no room for the column), walked from every route the
// sheet offers: every control that writes sends one write per press.
TEST_F(WritesOncePerAction, EveryControlOfTheModulesSheetsSendsOneWritePerPress)
{
    ControlWalk::Reach reach;
    for (const bool compact : { true, false }) {
        const QList<AppRoute> routes
            = compact ? MobileShellView::modulesSheetRoutes() : RightPanelColumn::tabRoutes();
        for (const AppRoute& route : routes) {
            std::unique_ptr<RightPanelController> panel;
            std::unique_ptr<ShellViewModel> model;
            QPointer<ModulesSheet> sheet;
            ControlWalk::View view;
            view.open = [&]() -> QWidget* {
                delete sheet.data();
                panel = controller();
                model.reset(ShellViewModel::createInitial());
                sheet = modulesSheet(panel.get(), model.get(), routes, route);
                return sheet;
            };
            view.close = [&] {
                delete sheet.data();
                panel.reset();
                model.reset();
            };
            view.shown = [&] { shown(sheet->pane()); };
            view.settle = [&] { settle(panel.get()); };
            view.idle = [&] { return !panel->isLoading(); };
            view.writes = [this] { return writeTargets(); };
            ControlWalk::walk(view, gate,
                (compact ? "compact sheet " : "desktop sheet ") + route.routeID().toStdString(),
                reach);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_FALSE(reach.wroteFrom.isEmpty());
}
