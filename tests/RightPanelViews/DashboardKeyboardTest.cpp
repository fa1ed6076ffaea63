// The dashboard and its sheets from the keyboard: multi-line inputs hand Tab on, refreshes keep
// unchanged rows and the focused control, and controls carry names, roles and states for
// assistive technology.
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Shell/ShellModules.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/RightPanel/CronJobEditorSheet.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/HeartbeatSection.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"

#include "DashboardFixture.h"
#include "support/AccessibleEventLog.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QDateTime clockNow = DashboardFixture::clockNow();

QString a11yName(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

void showAndActivate(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

TEST(DashboardKeyboard, MultiLineInputsHandTabToTheNextControl)
{
    DashboardPanel panel(DashboardFixture::previewInputs());
    panel.resize(420, 1400);
    showAndActivate(&panel);
    QPointer<CronJobEditorSheet> editor = new CronJobEditorSheet(
        QStringLiteral("New"), CronJobDraft(), [](CronJobDraft) {}, &panel,
        [] { return clockNow; });
    editor->show();
    // The feedback box, driven by keys.
    auto* edit = panel.findChild<QPlainTextEdit*>(QStringLiteral("feedbackEditor"));
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(QStringLiteral("note"));
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("note"));
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("note"));
    // Named for assistive technology, not only by a placeholder.
    EXPECT_FALSE(a11yName(edit).isEmpty());
    // The editor's multi-line fields hand Tab on the same way.
    for (const char* name : { "cronPrompt", "cronDescription" }) {
        auto* field = editor->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_TRUE(field->tabChangesFocus()) << name;
    }
    delete editor;
}

TEST(DashboardKeyboard, RefreshesKeepUnchangedRowsAndTheFocus)
{
    RightPanelModuleInputs inputs = DashboardFixture::previewInputs();
    QStringList removed;
    inputs.actions.runCronJob = [](QString) {};
    inputs.actions.deleteCronJob = [&](QString id) { removed << id; };
    QList<CronJobDisplay>& jobs = inputs.snapshot.dashboard.cronJobs;
    ASSERT_GE(jobs.size(), 2);
    inputs.snapshot.dashboard.heartbeatPulses.clear();
    for (const char* id : { "p1", "p2", "p3" }) {
        HeartbeatPulseDisplay pulse;
        pulse.id = QString::fromLatin1(id);
        pulse.taskKey = QStringLiteral("check_in");
        pulse.runAt = clockNow;
        pulse.result = HeartbeatTaskDisplay::Result::ok;
        inputs.snapshot.dashboard.heartbeatPulses.append(pulse);
    }
    DashboardPanel panel(inputs);
    panel.resize(420, 1600);
    showAndActivate(&panel);

    auto rowOf = [&](const QString& jobId) {
        return panel.findChild<CronJobRow*>(QStringLiteral("cronRow:") + jobId);
    };
    auto menuOf = [&](const QString& jobId) {
        CronJobRow* row = rowOf(jobId);
        return row ? row->findChild<QAbstractButton*>(QStringLiteral("cronMenu")) : nullptr;
    };
    const QString first = jobs[0].jobId;
    const QString second = jobs[1].jobId;
    // Each row's menu button says whose actions it holds.
    EXPECT_EQ(a11yName(menuOf(first)), QStringLiteral("Actions for ") + jobs[0].name);
    EXPECT_NE(a11yName(menuOf(first)), a11yName(menuOf(second)));

    QPointer<CronJobRow> firstRow = rowOf(first);
    QPointer<CronJobRow> secondRow = rowOf(second);
    QPointer<QWidget> pulse = panel.findChild<QWidget*>(QStringLiteral("pulse:p2"));
    ASSERT_TRUE(firstRow && secondRow && pulse);
    menuOf(first)->setFocus(Qt::TabFocusReason);

    // The same snapshot again and again, as the poll delivers it: nothing is rebuilt.
    for (int i = 0; i < 3; ++i) {
        panel.setInputs(inputs);
        QTest::qWait(0);
    }
    EXPECT_EQ(rowOf(first), firstRow.data());
    EXPECT_EQ(rowOf(second), secondRow.data());
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("pulse:p2")), pulse.data());
    EXPECT_EQ(QApplication::focusWidget(), menuOf(first));

    // Another job changes: only its row is new, and the focus stays.
    jobs[1].runCount += 1;
    panel.setInputs(inputs);
    QTest::qWait(0);
    EXPECT_EQ(rowOf(first), firstRow.data());
    EXPECT_NE(rowOf(second), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondRow.isNull(); }));
    EXPECT_EQ(QApplication::focusWidget(), menuOf(first));

    // The focused job changes: its new row takes the focus.
    jobs[0].runCount += 1;
    panel.setInputs(inputs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == menuOf(first); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstRow.isNull(); }));

    // A focused pulse keeps the focus when the strip changes around it.
    pulse->setFocus(Qt::TabFocusReason);
    inputs.snapshot.dashboard.heartbeatPulses.removeFirst();
    panel.setInputs(inputs);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused->objectName() == QStringLiteral("pulse:p2");
    }));
}

TEST(DashboardKeyboard, CronEditorFieldsAreNamed)
{
    CronJobDraft draft;
    draft.scheduleKind = CronJobDraft::ScheduleKind::interval;
    CronJobEditorSheet editor(
        QStringLiteral("New"), draft, [](CronJobDraft) {}, nullptr, [] { return clockNow; });
    const struct
    {
        const char* field;
        const char* name;
    } fields[] = {
        { "cronName", "Name" },
        { "cronPrompt", "Prompt" },
        { "cronDescription", "Description (optional)" },
        { "cronExpr", "Cron expression" },
        { "cronIntervalValue", "Every" },
        { "cronRunAt", "Once at time" },
    };
    for (const auto& f : fields) {
        auto* widget = editor.findChild<QWidget*>(QString::fromLatin1(f.field));
        ASSERT_NE(widget, nullptr) << f.field;
        EXPECT_EQ(a11yName(widget), QString::fromUtf8(f.name)) << f.field;
    }
    // Linux names a combo box only through its buddy label: the unit list reads "Every".
    auto* unit = editor.findChild<QComboBox*>(QStringLiteral("cronIntervalUnit"));
    ASSERT_NE(unit, nullptr);
    const auto labels = QAccessible::queryAccessibleInterface(unit)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("Every"));
}

TEST(DashboardKeyboard, PanelTabsArePageTabsWithTheirSelection)
{
    // The pages the application shows behind the tabs, whichever test of this program ran
    // before: the registry of modules lives as long as the process.
    ShellModules::registerAll();
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    std::unique_ptr<RightPanelController> controller(RightPanelController::preview());
    RightPanelColumn column(model.get(), { controller.get() }, [] {});
    column.resize(420, 800);
    showAndActivate(&column);
    const QList<PanelButton*> tabs = column.tabButtons();
    ASSERT_GE(tabs.size(), 2);
    int selected = 0;
    for (PanelButton* tab : tabs) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tab);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::PageTab);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(iface->state().selectable);
        selected += iface->state().selected;
    }
    EXPECT_EQ(selected, 1);
    // Reached with Tab and chosen with Space, a tab keeps the focus and becomes the selected one.
    PanelButton* other = tabs.last();
    PanelButton* before = tabs.at(tabs.size() - 2);
    ASSERT_FALSE(QAccessible::queryAccessibleInterface(other)->state().selected);
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), other);
    PanelButton* wasSelected = nullptr;
    for (PanelButton* tab : tabs) {
        if (QAccessible::queryAccessibleInterface(tab)->state().selected)
            wasSelected = tab;
    }
    ASSERT_NE(wasSelected, nullptr);
    VorixTest::AccessibleEventLog log;
    QTest::keyClick(other, Qt::Key_Space);
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(other)->state().selected);
    // A reader hears the selection move from one tab to the other, and of no checked tab (the
    // page shown may hold switches of its own, made in their state).
    QStringList tabNames;
    for (PanelButton* tab : tabs)
        tabNames << tab->objectName();
    QStringList selection;
    for (const auto& event : VorixTest::AccessibleEventLog::ofTypes(
             VorixTest::AccessibleEventLog::within(log.take(), &column),
             { QAccessible::StateChanged })) {
        if (tabNames.contains(event.objectName)) {
            EXPECT_FALSE(event.changed.checked) << event.objectName.toStdString();
        }
        if (event.changed.selected)
            selection << event.objectName + (event.state.selected ? u'+' : u'-');
    }
    selection.sort();
    QStringList expected { other->objectName() + u'+', wasSelected->objectName() + u'-' };
    expected.sort();
    EXPECT_EQ(selection, expected);
    VorixTest::saveScreenshot(&column, QStringLiteral("rightpanel-tab-keyboard-focus"));
}
