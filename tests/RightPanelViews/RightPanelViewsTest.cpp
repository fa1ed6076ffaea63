// The right panel's views rendered offscreen: what the module switch stacks above the module,
// when it keeps a module, the dashboard's attention card, the cron card's actions and the column's
// tabs. Screenshots of the dashboard with the sample snapshot are saved for review.
#include "Core/Auth/AuthController.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/RightPanel/CronJobEditorSheet.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/HeartbeatSection.h"
#include "VorixUI/RightPanel/ExtraModule.h"
#include "VorixUI/RightPanel/ExtraModulePanel.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

RelativeTimeFormatter fixedClock()
{
    return RelativeTimeFormatter([] { return now; });
}

RightPanelModuleInputs sampleInputs(AppRoute route = AppRoute::dashboard())
{
    RightPanelModuleInputs inputs;
    inputs.route = route;
    inputs.snapshot = RightPanelController::previewSnapshot();
    inputs.backendURL = QStringLiteral("https://api.vorix.example/v1");
    inputs.accountEmail = QStringLiteral("ada@example.com");
    inputs.time = fixedClock();
    return inputs;
}

AttentionItemDisplay attentionItem(int i)
{
    AttentionItemDisplay item;
    item.feedId = QStringLiteral("f%1").arg(i);
    item.title = QStringLiteral("Item %1").arg(i);
    item.sourceKind = QStringLiteral("guidance");
    return item;
}

// The notices above the module, in order, as "kind:title".
QStringList noticesOf(RightPanelModulesView& view)
{
    QStringList out;
    auto* content = view.findChild<QScrollArea*>()->widget();
    for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        if (child->objectName() == u"loadingRow")
            out << QStringLiteral("loading");
        else if (auto* notice = qobject_cast<VorixStateNotice*>(child))
            out << child->objectName() + QLatin1Char(':') + notice->title();
    }
    return out;
}

template <typename T> T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// The height a resizable scroll area's content needs at `width`: its height for that width, or
// its least height when that is more.
int contentHeight(const QScrollArea* scroll, int width)
{
    const QWidget* content = scroll->widget();
    return std::max({ content->heightForWidth(width), content->minimumSizeHint().height(),
        content->minimumHeight() });
}

// Whether a resizable scroll area's content is laid out for its viewport: as wide as the
// viewport, as tall as the viewport or the height it needs at that width, and the bar shown
// exactly when the content is taller than the viewport.
bool layoutSettled(QScrollArea* scroll)
{
    QWidget* content = scroll->widget();
    const QSize viewport = scroll->viewport()->size();
    const int wanted = std::max(viewport.height(), contentHeight(scroll, viewport.width()));
    return content->width() == viewport.width() && content->height() == wanted
        && scroll->verticalScrollBar()->isVisible() == (content->height() > viewport.height());
}

// Counts the events of one type a widget receives, swallowing those past `bound`.
class EventCounter : public QObject
{
public:
    EventCounter(QEvent::Type type, int& count, int bound)
        : m_type(type)
        , m_count(count)
        , m_bound(bound)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != m_type)
            return false;
        return ++m_count > m_bound;
    }

private:
    QEvent::Type m_type;
    int& m_count;
    int m_bound;
};

} // namespace

TEST(RightPanelModulesView, NoticesStackAboveTheModuleInOrder)
{
    RightPanelModulesView view;
    RightPanelModuleInputs inputs = sampleInputs();
    inputs.isLoading = true;
    inputs.lastError = QStringLiteral("Run cron job failed: offline");
    inputs.snapshot.degradedReasons = { RightPanelDegradedReason::creditsUnavailable,
        RightPanelDegradedReason::toolsUnavailable };
    view.setInputs(inputs);
    EXPECT_EQ(noticesOf(view),
        QStringList({ "loading", "errorNotice:Something went wrong", "degradedBanner:Degraded data",
            "degradedBanner:Degraded data" }));
    const auto banners = view.findChildren<VorixStateNotice*>(QStringLiteral("degradedBanner"));
    EXPECT_TRUE(banners[0]->description().startsWith("Your credit balance"));
    ASSERT_NE(view.module(), nullptr);

    inputs.isLoading = false;
    inputs.lastError = QString();
    inputs.snapshot.degradedReasons.clear();
    view.setInputs(inputs);
    EXPECT_TRUE(noticesOf(view).isEmpty());
}

TEST(RightPanelModulesView, ModuleByRouteAndWhenItIsKept)
{
    RightPanelModulesView view;
    view.setInputs(sampleInputs(AppRoute::settings(SettingsCategory::about)));
    EXPECT_EQ(view.module(), nullptr);

    RightPanelModuleInputs vault = sampleInputs(AppRoute::vault());
    vault.snapshot.extras.clear();
    view.setInputs(vault);
    // Without a vault controller the vault is an extra module: its title, an "Unsupported"
    // badge and the unregistered status.
    auto* extra = qobject_cast<ExtraModule*>(view.module());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->panel()->badge()->label(), "Unsupported");
    EXPECT_EQ(extra->panel()->badge()->tone(), VorixBadge::Tone::danger);
    EXPECT_EQ(extra->panel()->detailLabel()->text(), "Module status is not registered.");
    EXPECT_EQ(extra->panel()->findChild<QLabel*>(QStringLiteral("cardTitle"))->text(), "Vault");

    view.setInputs(sampleInputs(AppRoute::toolkit(ToolkitTab::skills)));
    RightPanelModule* toolkit = view.module();
    view.setInputs(sampleInputs(AppRoute::toolkit(ToolkitTab::tools)));
    EXPECT_EQ(view.module(), toolkit);
    view.setInputs(sampleInputs(AppRoute::dashboard()));
    EXPECT_NE(qobject_cast<DashboardPanel*>(view.module()), nullptr);
}

TEST(DashboardPanel, AttentionBadgeRowsAndShowAll)
{
    struct Case
    {
        int items;
        qint64 pending;
        QString badge;
        VorixBadge::Tone tone;
        int rows;
        QString showAll; // empty: no button
    };
    const Case cases[] = {
        { 0, 5, "All clear", VorixBadge::Tone::success, 0, "" },
        { 3, 0, "3", VorixBadge::Tone::warning, 3, "" },
        { 5, 12, "12", VorixBadge::Tone::warning, 5, "Show all 12" },
        { 7, 0, "7", VorixBadge::Tone::warning, 5, "Show all 7" },
        { 5, 0, "5", VorixBadge::Tone::warning, 5, "" },
        { 6, 5, "5", VorixBadge::Tone::warning, 5, "" },
        { 2, 9, "9", VorixBadge::Tone::warning, 2, "Show all 9" },
    };
    for (const Case& c : cases) {
        RightPanelModuleInputs inputs = sampleInputs();
        inputs.snapshot.attention.clear();
        for (int i = 0; i < c.items; ++i)
            inputs.snapshot.attention.append(attentionItem(i));
        inputs.snapshot.attentionPendingCount = c.pending;
        DashboardPanel panel(inputs);
        EXPECT_EQ(panel.attentionBadge()->label(), c.badge);
        EXPECT_EQ(panel.attentionBadge()->tone(), c.tone);
        const auto rows
            = panel.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^attentionRow:")));
        EXPECT_EQ(rows.size(), c.rows) << c.items << " " << c.pending;
        EXPECT_EQ(panel.showAllButton() ? panel.showAllButton()->text() : QString(), c.showAll);
        EXPECT_EQ(named<QWidget>(&panel, "attentionEmpty") != nullptr, c.items == 0);
    }
}

TEST(DashboardPanel, PulseSelectionSurvivesSnapshotsAndFallsBack)
{
    RightPanelModuleInputs inputs = sampleInputs();
    inputs.snapshot.dashboard.heartbeatPulses.clear();
    for (const char* id : { "p1", "p2", "p3" }) {
        HeartbeatPulseDisplay pulse;
        pulse.id = QString::fromLatin1(id);
        pulse.taskKey = QStringLiteral("check_in");
        pulse.runAt = now;
        pulse.result = HeartbeatTaskDisplay::Result::ok;
        inputs.snapshot.dashboard.heartbeatPulses.append(pulse);
    }
    DashboardPanel panel(inputs);
    HeartbeatSection* section = panel.heartbeatSection();
    EXPECT_EQ(section->selectedPulseId(), std::nullopt);
    named<QAbstractButton>(section, "pulse:p3")->click();
    EXPECT_EQ(section->selectedPulseId(), QString("p3"));
    panel.setInputs(inputs);
    EXPECT_EQ(section->selectedPulseId(), QString("p3"));

    RightPanelModuleInputs without = inputs;
    without.snapshot.dashboard.heartbeatPulses.removeLast();
    panel.setInputs(without);
    // The first pulse of the snapshot is described; the stale choice stays stored.
    EXPECT_EQ(section->detailText(), named<QAbstractButton>(section, "pulse:p1")->accessibleName());
    panel.setInputs(inputs);
    EXPECT_EQ(section->detailText(), named<QAbstractButton>(section, "pulse:p3")->accessibleName());

    without.snapshot.dashboard.heartbeatPulses.clear();
    panel.setInputs(without);
    EXPECT_NE(named<QWidget>(section, "pulsesEmpty"), nullptr);
    EXPECT_EQ(named<QWidget>(section, "pulseStrip"), nullptr);
}

// While the backend is away, or the last load failed, the heartbeat card shows its last known
// state greyed and says it may not be current; it is green again once the backend answers.
TEST(DashboardPanel, HeartbeatIsNotShownRunningWhileTheBackendIsAway)
{
    RightPanelModuleInputs inputs = sampleInputs();
    HeartbeatStatusDisplay running;
    running.status = HeartbeatStatusDisplay::Status::attention;
    running.message = QStringLiteral("Watching 3 categories");
    inputs.snapshot.dashboard.heartbeat = running;
    GatewayHealthDisplay answering;
    answering.status = GatewayHealthDisplay::Status::ok;
    inputs.snapshot.dashboard.gateway = answering;
    inputs.snapshot.isOutOfDate = false;
    DashboardPanel panel(inputs);
    panel.resize(420, 900);
    panel.show();
    auto* badge = named<VorixBadge>(&panel, "heartbeatBadge");
    // The header's texts as shown: a rebuilt header replaces the old one on the next turns of
    // the event loop.
    const auto shown = [&](const char* name) {
        for (auto* label : panel.findChildren<VorixLabel*>(QString::fromLatin1(name))) {
            if (label->isVisible() && label->height() > 0)
                return label->text().toStdString();
        }
        return std::string();
    };
    const auto shows = [&](const char* name, const QString& text) {
        return QTest::qWaitFor([&] { return shown(name) == text.toStdString(); }, 30000);
    };
    ASSERT_EQ(badge->label(), "Active");
    ASSERT_EQ(badge->tone(), VorixBadge::Tone::success);
    EXPECT_TRUE(shows("heartbeatReason", running.message)) << shown("heartbeatReason");
    const QString oldData = VorixL10n::text(VorixL10n::Key::commonOutOfDate);

    GatewayHealthDisplay away;
    away.status = GatewayHealthDisplay::Status::offline;
    const struct
    {
        const char* what;
        std::optional<GatewayHealthDisplay> gateway;
        bool outOfDate;
    } cases[] = {
        { "backend away", away, false },
        { "last load failed", answering, true },
        { "both", away, true },
    };
    for (const auto& c : cases) {
        RightPanelModuleInputs offline = inputs;
        offline.snapshot.dashboard.gateway = c.gateway;
        offline.snapshot.isOutOfDate = c.outOfDate;
        panel.setInputs(offline);
        // The last known state, named as it was, not green and not current.
        EXPECT_EQ(badge->label(), "Active") << c.what;
        EXPECT_EQ(badge->tone(), VorixBadge::Tone::neutral) << c.what;
        EXPECT_TRUE(shows("heartbeatReason", oldData))
            << c.what << ": " << shown("heartbeatReason");
        EXPECT_EQ(shown("heartbeatTitle"), "Running") << c.what;
        if (std::string_view(c.what) == "backend away")
            VorixTest::saveScreenshot(&panel, QStringLiteral("heartbeat-away"));
        panel.setInputs(inputs);
        EXPECT_EQ(badge->tone(), VorixBadge::Tone::success) << c.what;
        EXPECT_TRUE(shows("heartbeatReason", running.message)) << c.what;
    }
}

TEST(DashboardPanel, APulseTooltipShowsTheBackendsTaskNameAsPlainText)
{
    RightPanelModuleInputs inputs = sampleInputs();
    inputs.snapshot.dashboard.heartbeatPulses.clear();
    HeartbeatPulseDisplay pulse;
    pulse.id = QStringLiteral("p1");
    pulse.taskKey = QStringLiteral("<b>check</b> & <img src=x>");
    pulse.runAt = now;
    pulse.result = HeartbeatTaskDisplay::Result::ok;
    inputs.snapshot.dashboard.heartbeatPulses.append(pulse);
    DashboardPanel panel(inputs);
    auto* button = named<QAbstractButton>(panel.heartbeatSection(), "pulse:p1");
    ASSERT_TRUE(button);
    QTextDocument shown;
    shown.setHtml(button->toolTip());
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("<b>check</b> & <img src=x>")))
        << button->toolTip().toStdString();
}

TEST(DashboardPanel, TimesTickOnlyWhileShown)
{
    DashboardPanel panel(sampleInputs());
    EXPECT_FALSE(panel.isTicking());
    panel.show();
    EXPECT_TRUE(panel.isTicking());
    panel.hide();
    EXPECT_FALSE(panel.isTicking());
    EXPECT_EQ(HeartbeatSection::gridColumns(307), 1);
    EXPECT_EQ(HeartbeatSection::gridColumns(308), 2);
    EXPECT_EQ(HeartbeatSection::gridColumns(466), 3);
}

TEST(CronJobsCard, ActionsReachTheirClosuresWithTheJob)
{
    QStringList calls;
    CronJobDraft created;
    CronJobDraft updated;
    // What a save answers: none, the backend took it.
    std::optional<QString> failure;
    CronJobsCard::Actions actions;
    actions.create = [&](CronJobDraft d) -> CronJobsCard::Outcome {
        calls << "create";
        created = d;
        co_return std::optional<QString>(failure);
    };
    actions.update = [&](QString id, CronJobDraft d) -> CronJobsCard::Outcome {
        calls << "update:" + id;
        updated = d;
        co_return std::optional<QString>(failure);
    };
    actions.remove = [&](QString id) { calls << "delete:" + id; };
    actions.run = [&](QString id) { calls << "run:" + id; };

    // The application's own style and palette, so the screenshot shows the form as users see it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(VorixTheme::palette());
    const QList<CronJobDisplay> jobs = RightPanelController::previewSnapshot().dashboard.cronJobs;
    ASSERT_FALSE(jobs.isEmpty());
    const CronJobDisplay job = jobs.first();
    CronJobsCard card;
    card.setInputs(jobs, actions, fixedClock());
    card.show();

    auto* row = named<CronJobRow>(&card, "cronRow:" + job.jobId);
    ASSERT_NE(row, nullptr);
    QStringList items;
    for (QAction* action : row->actionMenu()->actions())
        items << action->objectName();
    EXPECT_EQ(items, QStringList({ "run", "edit", "delete" }));
    row->actionMenu()->actions()[0]->trigger();
    EXPECT_EQ(calls, QStringList({ "run:" + job.jobId }));

    // Delete asks first; Cancel calls nothing, Delete calls once.
    row->actionMenu()->actions()[2]->trigger();
    ASSERT_NE(card.openDeleteConfirmation(), nullptr);
    named<QAbstractButton>(card.openDeleteConfirmation(), "cronDeleteCancel")->click();
    QTest::qWait(0);
    EXPECT_EQ(calls.size(), 1);
    row = named<CronJobRow>(&card, "cronRow:" + job.jobId);
    row->actionMenu()->actions()[2]->trigger();
    named<QAbstractButton>(card.openDeleteConfirmation(), "cronDeleteConfirmButton")->click();
    EXPECT_EQ(calls.last(), "delete:" + job.jobId);
    QTest::qWait(0);

    // Edit then Save without touching anything hands back the job's own settings.
    row = named<CronJobRow>(&card, "cronRow:" + job.jobId);
    row->actionMenu()->actions()[1]->trigger();
    CronJobEditorSheet* editor = card.openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Edit cron job");
    named<QAbstractButton>(editor, "cronSave")->click();
    EXPECT_EQ(calls.last(), "update:" + job.jobId);
    EXPECT_EQ(updated, CronJobDraft::fromJob(job, now));
    QTest::qWait(0);

    // "+ Add": Save stays off until name and prompt are filled.
    card.addButton()->click();
    editor = card.openEditor();
    ASSERT_NE(editor, nullptr);
    auto* save = named<VorixPrimaryButton>(editor, "cronSave");
    EXPECT_TRUE(save->isDisabledLook());
    QTest::keyClicks(named<QLineEdit>(editor, "cronName"), "Digest");
    named<QPlainTextEdit>(editor, "cronPrompt")->setPlainText("  Summarise  ");
    EXPECT_FALSE(save->isDisabledLook());
    VorixTest::saveScreenshot(editor, QStringLiteral("rightpanel-cron-editor"));
    // A save the backend refused keeps the form open with what was typed and says why.
    failure = QStringLiteral("Could not reach the backend.");
    save->click();
    QTest::qWait(0);
    EXPECT_EQ(calls.last(), "create");
    ASSERT_EQ(card.openEditor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->error(), failure);
    EXPECT_EQ(named<QLineEdit>(editor, "cronName")->text(), "Digest");
    failure.reset();
    const QPointer<CronJobEditorSheet> open = editor;
    save->click();
    QTest::qWait(0);
    EXPECT_TRUE(!open || !open->isVisible()) << "closed once the backend took it";
    EXPECT_EQ(calls.last(), "create");
    EXPECT_EQ(created.name, "Digest");
    EXPECT_EQ(created.prompt, "  Summarise  ");
    EXPECT_EQ(created.intervalSeconds, 3600);
}

TEST(CronJobsCard, AbsentClosuresHideTheirControls)
{
    const QList<CronJobDisplay> jobs = RightPanelController::previewSnapshot().dashboard.cronJobs;
    CronJobsCard card;
    card.setInputs(jobs, {}, fixedClock());
    EXPECT_FALSE(card.addButton()->isEnabled());
    card.addButton()->click();
    EXPECT_EQ(card.openEditor(), nullptr);
    auto* row = card.findChild<CronJobRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->actionMenu()->actions().isEmpty());
    EXPECT_NE(named<QWidget>(row, "cronMenu"), nullptr);

    card.setInputs({}, {}, fixedClock());
    EXPECT_NE(named<QWidget>(&card, "cronEmpty"), nullptr);
}

TEST(RightPanelColumn, TabsNavigateAndCloseCallsBack)
{
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    std::unique_ptr<RightPanelController> controller(RightPanelController::preview());
    RightPanelState state = model->rightPanelState();
    state.selectedRoute = AppRoute::workingMemory(WorkingMemoryTab::overdue);
    model->setRightPanelState(state);
    int closed = 0;
    RightPanelColumn column(model.get(), { controller.get() }, [&] { ++closed; });
    QStringList tabs;
    for (PanelButton* tab : column.tabButtons())
        tabs << tab->text() + (VorixAccessibleElement::isSelected(tab) ? "*" : "");
    EXPECT_EQ(tabs, QStringList({ "Working Memory*", "Dashboard", "Toolkit", "Usage" }));
    EXPECT_NE(named<QWidget>(&column, "tabSeparator"), nullptr);

    column.tabButtons()[2]->click();
    EXPECT_EQ(model->rightPanelState().selectedRoute, AppRoute::toolkit(ToolkitTab::tools));
    column.closeButton()->click();
    EXPECT_EQ(closed, 1);
}

// Another module opens at its top, not at the offset the dashboard was read at (clamped to the
// end of a shorter module, its top out of view): chosen from the tabs, or asked for while the
// column is away (closed, or without room beside the chat) and shown later.
TEST(RightPanelColumn, AnotherModuleOpensAtItsTop)
{
    ShellModules::registerAll();
    for (const bool whileAway : { false, true }) {
        SCOPED_TRACE(whileAway ? "while away" : "from the tabs");
        std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
        std::unique_ptr<RightPanelController> controller(RightPanelController::preview());
        RightPanelState state = model->rightPanelState();
        state.selectedRoute = AppRoute::dashboard();
        model->setRightPanelState(state);
        RightPanelColumn column(model.get(), { controller.get() }, {});
        column.resize(420, 320);
        column.show();
        QScrollBar* scroll
            = named<QScrollArea>(&column, QStringLiteral("rightPanelScroll"))->verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > 400; }));
        scroll->setValue(scroll->maximum());
        ASSERT_GT(scroll->value(), 400);

        if (whileAway)
            column.hide();
        column.tabButtons()[3]->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !qobject_cast<DashboardPanel*>(column.modulesView()->module()); }));
        column.show();
        // Once the usage module is laid out, taller than the view.
        EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > 0; }));
        EXPECT_EQ(model->rightPanelState().selectedRoute.kind(), AppRoute::Kind::usage);
        EXPECT_EQ(scroll->value(), 0);
        if (whileAway)
            VorixTest::saveScreenshot(&column, QStringLiteral("rightpanel-usage-opens-at-top"));
    }
}

// The column on the dashboard, from the preview controllers, 420 px wide and shown.
struct DashboardColumn
{
    DashboardColumn()
    {
        RightPanelState state = model->rightPanelState();
        state.selectedRoute = AppRoute::dashboard();
        model->setRightPanelState(state);
        column.resize(420, 2200);
        column.show();
    }

    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    std::unique_ptr<RightPanelController> controller { RightPanelController::preview() };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    RightPanelColumn column { model.get(), { controller.get(), auth.get() }, {} };
};

TEST(RightPanelColumn, DashboardScreenshots)
{
    DashboardColumn shown;
    RightPanelColumn& column = shown.column;
    auto* scroll = named<QScrollArea>(&column, QStringLiteral("rightPanelScroll"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* dashboard = qobject_cast<DashboardPanel*>(column.modulesView()->module());
        return dashboard && !dashboard->findChildren<CronJobRow*>().isEmpty()
            && layoutSettled(scroll);
    }));
    EXPECT_FALSE(
        VorixTest::saveScreenshot(&column, QStringLiteral("rightpanel-dashboard")).isEmpty());
    column.resize(560, 2200);
    // Widgets rebuilt for a late change show from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layoutSettled(scroll); }));
    VorixTest::saveScreenshot(&column, QStringLiteral("rightpanel-dashboard-wide"));
}

// The dashboard settles at every size of the column, around the height where the scroll bar
// comes and goes and across the widths where its cards change their arrangement: the content is
// resized a few times and no more, never handed back and forth between two widths.
TEST(RightPanelColumn, DashboardSettlesAtEverySize)
{
    DashboardColumn shown;
    RightPanelColumn& column = shown.column;
    auto* scroll = named<QScrollArea>(&column, QStringLiteral("rightPanelScroll"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return qobject_cast<DashboardPanel*>(column.modulesView()->module())
            && layoutSettled(scroll);
    }));

    // Counts the content's resizes; past the bound it swallows them, which ends a loop that
    // would otherwise overflow the stack.
    constexpr int bound = 40;
    int resizes = 0;
    EventCounter counter(QEvent::Resize, resizes, bound);
    scroll->widget()->installEventFilter(&counter);

    // Everything outside the viewport's height, fixed while the bar is off.
    const int chrome = column.height() - scroll->viewport()->height();
    const int narrowest = column.minimumSizeHint().width();
    for (int width = narrowest; width <= narrowest + 240; width += 3) {
        // Tall enough for no bar, so the viewport has the whole width.
        resizes = 0;
        column.resize(width, 4000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return layoutSettled(scroll); }));
        const int natural = contentHeight(scroll, scroll->viewport()->width());
        for (int height = natural + chrome - 60; height <= natural + chrome + 60; height += 4) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(width).arg(height).toStdString());
            resizes = 0;
            column.resize(width, height);
            const bool settled = QTest::qWaitFor([&] { return layoutSettled(scroll); });
            ASSERT_LE(resizes, bound);
            ASSERT_TRUE(settled);
        }
    }
}
