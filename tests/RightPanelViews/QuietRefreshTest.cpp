// A background refresh that brings the same data changes nothing on screen and tells assistive
// technology nothing: no control is rebuilt, the focus stays on its control, and no focus, name,
// show or hide event is sent. Where a value or a time moves on, only that text changes.
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryModule.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"

#include "DashboardFixture.h"
#include "support/AccessibleEventLog.h"
#include "support/EventLoopTurns.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using VorixTest::AccessibleEventLog;

namespace {

// What a reader hears of a control coming, going, moving or taking the focus.
const QList<QAccessible::Event> structural = { QAccessible::Focus, QAccessible::ObjectShow,
    QAccessible::ObjectHide, QAccessible::ObjectCreated, QAccessible::ObjectDestroyed,
    QAccessible::ObjectReorder, QAccessible::DescriptionChanged };

QDateTime pollClock() { return QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC); }

} // namespace

TEST(QuietRefresh, TheDashboardChangesOnlyWhatChangedAndKeepsTheFocusedPulse)
{
    RightPanelModuleInputs inputs = DashboardFixture::previewInputs();
    inputs.time = RelativeTimeFormatter([] { return pollClock(); });
    ASSERT_TRUE(inputs.snapshot.dashboard.gateway.has_value());
    ASSERT_GE(inputs.snapshot.dashboard.heartbeatPulses.size(), 2);
    DashboardPanel panel(inputs);
    panel.resize(420, 1600);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    ASSERT_TRUE(VorixTest::runPostedWork());
    const QString pulseName
        = QStringLiteral("pulse:") + inputs.snapshot.dashboard.heartbeatPulses.at(1).id;
    QPointer<QWidget> pulse = panel.findChild<QWidget*>(pulseName);
    ASSERT_TRUE(pulse);
    pulse->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), pulse.data());

    AccessibleEventLog log;
    const auto refresh = [&](const RightPanelModuleInputs& next) {
        panel.setInputs(next);
        // The rows a refresh would show or delete do so on the next turns of the event loop.
        EXPECT_TRUE(VorixTest::runPostedWork());
        return AccessibleEventLog::within(log.take(), &panel);
    };

    // The poll brings the same data: nothing at all is said.
    QList<AccessibleEventLog::Event> told = refresh(inputs);
    EXPECT_TRUE(told.isEmpty()) << AccessibleEventLog::describe(told).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), pulse.data());

    // The gateway answered a little faster: its latency alone reads anew.
    RightPanelModuleInputs faster = inputs;
    faster.snapshot.dashboard.gateway->latencyMs
        = faster.snapshot.dashboard.gateway->latencyMs.value_or(40) + 7;
    told = refresh(faster);
    ASSERT_EQ(told.size(), 1) << AccessibleEventLog::describe(told).toStdString();
    EXPECT_EQ(told.first().type, QAccessible::NameChanged);
    EXPECT_EQ(told.first().objectName, QStringLiteral("gatewayLatency"));
    EXPECT_EQ(QApplication::focusWidget(), pulse.data());

    // A minute later the times read a minute more; nothing is rebuilt, the pulse keeps the focus.
    RightPanelModuleInputs later = faster;
    later.time = RelativeTimeFormatter([] { return pollClock().addSecs(60); });
    told = refresh(later);
    EXPECT_TRUE(AccessibleEventLog::ofTypes(told, structural).isEmpty())
        << AccessibleEventLog::describe(told).toStdString();
    EXPECT_FALSE(AccessibleEventLog::ofTypes(told, { QAccessible::NameChanged }).isEmpty())
        << "the heartbeat task's last run reads a minute later";
    EXPECT_EQ(QApplication::focusWidget(), pulse.data());
    EXPECT_TRUE(pulse);
}

TEST(QuietRefresh, WorkingMemoryKeepsItsCardsAndTheFocusedControl)
{
    RightPanelModuleInputs inputs;
    inputs.route = AppRoute::workingMemory(WorkingMemoryTab::all);
    inputs.snapshot = RightPanelController::previewSnapshot();
    inputs.activeSessionId = QStringLiteral("s-main");
    inputs.actions.pinWorkingMemory
        = [](QString) -> RightPanelActions::Outcome { co_return std::nullopt; };
    inputs.actions.unpinWorkingMemory = [](QString) {};
    inputs.actions.deleteWorkingMemory
        = [](QString) -> RightPanelActions::Outcome { co_return std::nullopt; };
    inputs.actions.setWorkingMemoryStatus = [](QString, QString) {};
    WorkingMemoryModule module(inputs);
    module.resize(420, 1400);
    module.show();
    module.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&module));
    ASSERT_TRUE(VorixTest::runPostedWork());
    WorkingMemoryPanel* panel = module.findChild<WorkingMemoryPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_GE(panel->cards().size(), 2);
    QPointer<WorkingMemoryCard> first = panel->cards().at(0);
    QPointer<WorkingMemoryCard> second = panel->cards().at(1);
    QPointer<QWidget> edit = second->findChild<QWidget*>(QStringLiteral("workingMemoryEdit"));
    ASSERT_TRUE(edit);
    edit->setFocus(Qt::TabFocusReason);

    // The scope filter reads as what it shows; what a press does is its description.
    QAccessibleInterface* scope = QAccessible::queryAccessibleInterface(panel->scopeButton());
    EXPECT_EQ(scope->text(QAccessible::Name), panel->scopeButton()->text());
    EXPECT_EQ(scope->text(QAccessible::Description), panel->scopeButton()->toolTip());
    EXPECT_NE(scope->text(QAccessible::Name), scope->text(QAccessible::Description));

    AccessibleEventLog log;
    const auto refresh = [&](const RightPanelModuleInputs& next) {
        module.setInputs(next);
        EXPECT_TRUE(VorixTest::runPostedWork());
        return AccessibleEventLog::within(log.take(), &module);
    };
    // The poll brings the same items, twice: nothing is said, nothing moves.
    for (int i = 0; i < 2; ++i) {
        const QList<AccessibleEventLog::Event> told = refresh(inputs);
        EXPECT_TRUE(told.isEmpty()) << AccessibleEventLog::describe(told).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), edit.data());
        EXPECT_EQ(panel->cards().at(0), first.data());
        EXPECT_EQ(panel->cards().at(1), second.data());
    }

    // Another item changes: its card alone is built anew; the focus stays where it is.
    RightPanelModuleInputs changed = inputs;
    const QString secondId = second->item().id;
    for (WorkingMemoryItemDisplay& item : changed.snapshot.workingMemory) {
        if (item.id != secondId) {
            item.content += QStringLiteral(" (edited)");
            break;
        }
    }
    QList<AccessibleEventLog::Event> told = refresh(changed);
    EXPECT_EQ(QApplication::focusWidget(), edit.data());
    EXPECT_TRUE(AccessibleEventLog::ofTypes(told, { QAccessible::Focus }).isEmpty());
    EXPECT_TRUE(AccessibleEventLog::within(told, second).isEmpty())
        << AccessibleEventLog::describe(AccessibleEventLog::within(told, second)).toStdString();

    // The focused card's own item changes: the same control of its new content has the focus.
    for (WorkingMemoryItemDisplay& item : changed.snapshot.workingMemory) {
        if (item.id == secondId)
            item.content += QStringLiteral(" (edited)");
    }
    refresh(changed);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("workingMemoryEdit"));
    EXPECT_TRUE(second && second->isAncestorOf(focused));
}
