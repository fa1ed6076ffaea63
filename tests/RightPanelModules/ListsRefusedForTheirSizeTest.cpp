// An answer the service sends past its cap, for a read of the panel's background refresh. A
// required read (working memory, skills, tools) fails the refresh: the panel keeps what it showed
// and says, where the lists are shown, that it may not be current and why. An optional read
// (heartbeat, session count, cron jobs, attention) holds up nothing else: its part keeps what it
// showed and says why wherever that part is shown, and every other list of the same refresh is
// shown as read. Never an empty list (or a count of 0) in place of one refused. An optional read
// that fails otherwise (an error status) is shown the same way, with its own reason.
//
// The optional parts are shown by the dashboard's cards (status: sessions and devices; attention;
// heartbeat; cron jobs) and, for the attention list, by the inbox opened over the dashboard. The
// dashboard shows in the desktop layout's right panel column, in the desktop layout's sheet of
// modules (a window with no room for the column) and in the compact layout's dashboard tab; each
// of those is checked, with its inbox.
#include "Core/L10n/VorixL10n.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellControllers.h"
#include "ModulesOverBackend.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"

#include <QAbstractButton>

using namespace modulesOverBackend;

namespace listsRefusedForTheirSize {

// Far past every cap, an ordinary call's included.
BackendReply endlessAnswer()
{
    return BackendReply::endless(
        R"({"items":[{"id":"x","pad":")", QByteArray(64 * 1024, 'x'), qint64(1024) * 1024 * 1024);
}

// The attention feed: six items, so the dashboard offers the inbox, and with `withNewItem` a
// seventh that came first.
QByteArray attentionFeed(bool withNewItem)
{
    QByteArrayList items;
    if (withNewItem)
        items
            << R"({"feed_id":"f7","source_id":"s7","title":"Deploy?","interaction_type":"confirm"})";
    for (int i = 1; i <= 6; ++i) {
        const QByteArray n = QByteArray::number(i);
        items << R"({"feed_id":"f)" + n + R"(","source_id":"s)" + n
                + R"(","title":"Lunch?","interaction_type":"confirm"})";
    }
    return R"({"items":[)" + items.join(',') + R"(],"pending_count":)"
        + QByteArray::number(items.size()) + "}";
}

// The line under `card` that says its part was refused for its size, when it shows.
VorixOutOfDateNotice* refusalUnder(QWidget* pane, const char* card)
{
    auto* holder = pane->findChild<VorixCard*>(QString::fromLatin1(card));
    EXPECT_NE(holder, nullptr) << card;
    return holder ? holder->findChild<VorixOutOfDateNotice*>(QStringLiteral("refusedForSizeNotice"))
                  : nullptr;
}

VorixOutOfDateNotice* refusalIn(AttentionInboxSheet* inbox)
{
    return inbox->findChild<VorixOutOfDateNotice*>(QStringLiteral("refusedForSizeNotice"));
}

bool rowShown(QWidget* pane, const QString& name)
{
    QWidget* row = pane->findChild<QWidget*>(name);
    return row && row->isVisible();
}

// A pulse of the heartbeat card is shown.
bool pulseShown(QWidget* pane)
{
    for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
        if (button->objectName().startsWith(u"pulse:") && button->isVisible())
            return true;
    }
    return false;
}

QStringList inboxFeedIds(AttentionInboxSheet* inbox)
{
    QStringList ids;
    for (AttentionRow* row : inbox->rows())
        ids << row->item().feedId;
    return ids;
}

// The dashboard `pane` shows.
DashboardPanel* dashboardIn(ModulesPane* pane)
{
    for (DashboardPanel* dashboard : pane->findChildren<DashboardPanel*>()) {
        if (dashboard->isVisible())
            return dashboard;
    }
    return nullptr;
}

AttentionInboxSheet* inboxOver(DashboardPanel* dashboard)
{
    for (AttentionInboxSheet* sheet :
        dashboard->findChildren<AttentionInboxSheet*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

// The inbox over `dashboard`, opened with its "Show all" when it is not open.
AttentionInboxSheet* openInbox(DashboardPanel* dashboard)
{
    if (AttentionInboxSheet* open = inboxOver(dashboard))
        return open;
    PanelButton* showAll = dashboard->showAllButton();
    EXPECT_TRUE(showAll && showAll->isEnabled()) << "no inbox offered";
    if (!showAll)
        return nullptr;
    showAll->click();
    QCoreApplication::processEvents();
    return inboxOver(dashboard);
}

// How an optional read fails: its answer refused for its size, or an error status.
struct ReadFailure
{
    const char* name;
    BackendReply reply;
    VorixL10n::Key reason;
};

QList<ReadFailure> readFailures()
{
    return { { "refused for its size", endlessAnswer(), VorixL10n::Key::errorTooLarge },
        { "a server error", BackendReply::json(R"({"detail":"unavailable"})", 503),
            VorixL10n::Key::errorServer } };
}

// The line says that what is shown is what last loaded, and why.
void expectKept(VorixOutOfDateNotice* line, VorixL10n::Key reason)
{
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(VorixL10n::text(VorixL10n::Key::commonOutOfDate)))
        << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(VorixL10n::text(reason))) << line->text().toStdString();
}

// Every place the dashboard shows, all over one controller.
class ListsRefusedForTheirSize : public ModulesOverBackend
{
protected:
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder()
        + QStringLiteral("/lists-refused-compact.ini") };
    // The controller the places show; it outlives them.
    std::unique_ptr<RightPanelController> panel;
    std::unique_ptr<ShellViewModel> sheetModel;
    std::unique_ptr<ShellViewModel> compactModel;
    std::unique_ptr<ModulesPane> column;
    QPointer<ModulesSheet> sheet;
    std::unique_ptr<MobileShellView> compact;

    void TearDown() override
    {
        closePlaces();
        panel.reset();
        ModulesOverBackend::TearDown();
    }

    void closePlaces()
    {
        compact.reset();
        delete sheet.data();
        column.reset();
        sheetModel.reset();
        compactModel.reset();
    }

    // The desktop layout's right panel column, its sheet of modules and the compact layout's
    // dashboard tab, each at the dashboard and fed by `panel`.
    void showDashboards()
    {
        closePlaces();
        column = paneFor(panel.get(), AppRoute::dashboard());
        ModulesPane::Sources sources;
        sources.rightPanel = panel.get();
        sources.toolProviders = toolProviders.get();
        sources.vault = vault.get();
        sheetModel.reset(ShellViewModel::createInitial());
        sheet = new ModulesSheet(
            sheetModel.get(), sources, {}, RightPanelColumn::tabRoutes(), AppRoute::dashboard());
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->resize(460, 1400);
        sheet->open();
        sheet->showRoute(AppRoute::dashboard());
        compactModel.reset(ShellViewModel::createInitial());
        ShellControllers controllers;
        controllers.rightPanel = panel.get();
        controllers.toolProviders = toolProviders.get();
        controllers.vault = vault.get();
        compact = std::make_unique<MobileShellView>(compactModel.get(), controllers, &defaults);
        compact->resize(520, 1400);
        compact->selectTab(MobileTab::dashboard);
        compact->show();
        showAll();
    }

    struct Place
    {
        const char* name;
        ModulesPane* pane;
    };
    QList<Place> places() const
    {
        return { { "desktop column", column.get() }, { "desktop sheet", sheet->pane() },
            { "compact tab", compact->modulesTab(MobileTab::dashboard) } };
    }

    void showAll()
    {
        for (const Place& place : places())
            shown(place.pane);
    }
};

} // namespace listsRefusedForTheirSize

using namespace listsRefusedForTheirSize;

TEST_F(ModulesOverBackend, ARequiredListRefusedForItsSizeSaysSoWhereTheListsAreShown)
{
    const auto panel = controller();
    const RightPanelSnapshot loaded = panel->snapshot();
    ASSERT_TRUE(loaded.isLoaded);
    ASSERT_FALSE(loaded.isOutOfDate);
    ASSERT_FALSE(loaded.dashboard.cronJobs.isEmpty());
    ASSERT_FALSE(loaded.attention.isEmpty());
    const auto pane = paneFor(panel.get(), AppRoute::toolkit(ToolkitTab::skills));
    auto* notice = pane->findChild<VorixOutOfDateNotice*>(QStringLiteral("outOfDateNotice"));
    ASSERT_NE(notice, nullptr);
    const QString tooLarge = VorixL10n::text(VorixL10n::Key::errorTooLarge);
    // Every required read that can be refused (the usage's credit reads are read as empty one
    // by one).
    for (const char* path :
        { "/api/agent/working-memory", "/api/agent/skills", "/api/devices/tools-summary" }) {
        SCOPED_TRACE(path);
        backend.route("GET", path, endlessAnswer());
        QCoro::waitFor(panel->refresh(true));
        shown(pane.get());
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(tooLarge)) << notice->text().toStdString();
        const RightPanelSnapshot& kept = panel->snapshot();
        EXPECT_EQ(kept.workingMemory, loaded.workingMemory);
        EXPECT_EQ(kept.skills, loaded.skills);
        EXPECT_EQ(kept.dashboard.cronJobs, loaded.dashboard.cronJobs);
        EXPECT_EQ(kept.attention, loaded.attention);
        EXPECT_EQ(kept.dashboard.nodes, loaded.dashboard.nodes);
        if (QByteArrayView(path) == "/api/agent/skills")
            VorixTest::saveScreenshot(pane.get(), QStringLiteral("toolkit-skills-too-large"));

        serveData();
        QCoro::waitFor(panel->refresh(true));
        shown(pane.get());
        EXPECT_FALSE(notice->isVisible());
    }
}

TEST_F(ListsRefusedForTheirSize, AnOptionalListRefusedForItsSizeHoldsUpNoOtherListInAnyView)
{
    backend.route("GET", "/api/attention/feed", BackendReply::json(attentionFeed(false)));
    panel = controller();
    const RightPanelSnapshot loaded = panel->snapshot();
    ASSERT_TRUE(loaded.isLoaded);
    ASSERT_EQ(loaded.dashboard.activeSessionCount, 1);
    showDashboards();

    // Every optional read that can be refused, with the cards that show its part (the device
    // list is read from the tools' answer: refused, it fails the refresh as the tools do).
    // Meanwhile the account gains an attention item, a cron job, a heartbeat pulse and a note,
    // and the session count changes.
    const struct
    {
        const char* path;
        const char* card;
    } refusals[] = {
        { "/api/cron/jobs", "cronJobsCard" },
        { "/api/attention/feed", "attentionCard" },
        { "/api/heartbeat/summary", "heartbeatCard" },
        { "/api/heartbeat/tasks", "heartbeatCard" },
        { "/api/agent/sessions/count", "statusCard" },
    };
    for (const ReadFailure& failure : readFailures())
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(std::string(refusal.path) + ", " + failure.name);
        serveData();
        backend.route("GET", "/api/attention/feed", BackendReply::json(attentionFeed(false)));
        QCoro::waitFor(panel->refresh(true));
        showAll();
        // The inbox is open in every place while the refresh comes in.
        for (const Place& place : places()) {
            DashboardPanel* dashboard = dashboardIn(place.pane);
            ASSERT_NE(dashboard, nullptr) << place.name;
            ASSERT_NE(openInbox(dashboard), nullptr) << place.name;
        }
        backend.route(
            "GET", "/api/attention/feed", BackendReply::json(attentionFeed(/*withNewItem=*/true)));
        backend.route("GET", "/api/cron/jobs",
            BackendReply::json(R"({"items":[{"job_id":"j1","name":"Digest","prompt":"Summarise",
                "enabled":true,"interval_seconds":3600},{"job_id":"j2","name":"Backup",
                "prompt":"Back up","enabled":true,"interval_seconds":7200}]})"));
        backend.route("GET", "/api/heartbeat/tasks",
            BackendReply::json(R"({"tasks":[],"pulses":[{"run_at":"2026-01-01T00:00:00Z",
                "task_key":"check_in","result":"ok"}]})"));
        backend.route("GET", "/api/agent/sessions/count", BackendReply::json(R"({"count":4})"));
        backend.route("GET", "/api/agent/working-memory",
            BackendReply::json(R"({"items":[{"id":"n2","content":"New note",
                "pinned_at":"2026-01-02T00:00:00Z"}]})"));
        backend.route("GET", refusal.path, failure.reply);
        const QByteArrayView path(refusal.path);
        const bool attentionRefused = path == "/api/attention/feed";

        QCoro::waitFor(panel->refresh(true));
        showAll();
        const RightPanelSnapshot& now = panel->snapshot();
        EXPECT_FALSE(now.isOutOfDate);
        EXPECT_EQ(now.dashboard.activeSessionCount, path == "/api/agent/sessions/count" ? 1 : 4);
        ASSERT_EQ(now.workingMemory.size(), 1);
        EXPECT_EQ(now.workingMemory.first().id, QStringLiteral("n2"));
        for (const Place& place : places()) {
            SCOPED_TRACE(place.name);
            auto* outOfDate
                = place.pane->findChild<VorixOutOfDateNotice*>(QStringLiteral("outOfDateNotice"));
            ASSERT_NE(outOfDate, nullptr);
            EXPECT_FALSE(outOfDate->isVisible()) << "the whole panel said to be out of date";
            // The refused part: what it showed, and the line under it.
            for (const char* card :
                { "cronJobsCard", "attentionCard", "heartbeatCard", "statusCard" }) {
                VorixOutOfDateNotice* line = refusalUnder(place.pane, card);
                ASSERT_NE(line, nullptr) << card;
                if (QByteArrayView(card) == refusal.card)
                    expectKept(line, failure.reason);
                else
                    EXPECT_FALSE(line->isVisible()) << card;
            }
            // Every other list: as read now.
            EXPECT_EQ(rowShown(place.pane, QStringLiteral("attentionRow:f7")), !attentionRefused);
            EXPECT_TRUE(rowShown(place.pane, QStringLiteral("attentionRow:f1")));
            EXPECT_EQ(rowShown(place.pane, QStringLiteral("cronRow:j2")), path != "/api/cron/jobs");
            EXPECT_TRUE(rowShown(place.pane, QStringLiteral("cronRow:j1")));
            EXPECT_EQ(pulseShown(place.pane), path != "/api/heartbeat/tasks");

            // The inbox that was open follows the refresh, and one opened now shows the same.
            DashboardPanel* dashboard = dashboardIn(place.pane);
            ASSERT_NE(dashboard, nullptr);
            for (const char* inboxState : { "open", "opened anew" }) {
                SCOPED_TRACE(inboxState);
                AttentionInboxSheet* inbox = openInbox(dashboard);
                ASSERT_NE(inbox, nullptr);
                VorixOutOfDateNotice* line = refusalIn(inbox);
                ASSERT_NE(line, nullptr);
                if (attentionRefused)
                    expectKept(line, failure.reason);
                else
                    EXPECT_FALSE(line->isVisible());
                const QStringList ids = inboxFeedIds(inbox);
                EXPECT_EQ(ids.contains(QStringLiteral("f7")), !attentionRefused)
                    << ids.join(u',').toStdString();
                EXPECT_TRUE(ids.contains(QStringLiteral("f1"))) << ids.join(u',').toStdString();
                if (attentionRefused && QByteArrayView(inboxState) == "opened anew"
                    && failure.reason == VorixL10n::Key::errorTooLarge) {
                    VorixTest::saveScreenshot(inbox,
                        QStringLiteral("inbox-attention-too-large-")
                            + QString::fromLatin1(place.name).replace(u' ', u'-'));
                }
                inbox->reject();
                QCoreApplication::processEvents();
            }
        }
        if (path == "/api/cron/jobs" && failure.reason == VorixL10n::Key::errorTooLarge)
            VorixTest::saveScreenshot(column.get(), QStringLiteral("dashboard-cron-too-large"));
    }

    // Answered again: the lines go, the lists are what was read.
    serveData();
    QCoro::waitFor(panel->refresh(true));
    showAll();
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        EXPECT_FALSE(refusalUnder(place.pane, "cronJobsCard")->isVisible());
        EXPECT_FALSE(rowShown(place.pane, QStringLiteral("cronRow:j2")));
    }
}

TEST_F(ListsRefusedForTheirSize, AnOptionalListRefusedFromTheFirstLoadClaimsNoEmptyListInAnyView)
{
    // Refused at every refresh since the panel came up: there is no earlier list to show, and
    // the card that shows it says it could not load it instead of an empty state of its own
    // ("All clear", "No cron jobs yet", "No pulses yet"), while the other lists show as read.
    const struct
    {
        const char* path;
        const char* card;
        // What the part's empty list would claim.
        const char* emptyState;
    } refusals[] = {
        { "/api/cron/jobs", "cronJobsCard", "cronEmpty" },
        { "/api/attention/feed", "attentionCard", "attentionEmpty" },
        { "/api/heartbeat/tasks", "heartbeatCard", "pulsesEmpty" },
        { "/api/heartbeat/summary", "heartbeatCard", nullptr },
        { "/api/agent/sessions/count", "statusCard", nullptr },
    };
    for (const ReadFailure& failure : readFailures())
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(std::string(refusal.path) + ", " + failure.name);
        // Every list but the refused one is empty, so each shows its empty state.
        serveData();
        backend.route("GET", "/api/cron/jobs", BackendReply::json(R"({"items":[]})"));
        backend.route("GET", "/api/attention/feed", BackendReply::json(R"({"items":[]})"));
        backend.route("GET", refusal.path, failure.reply);
        closePlaces();
        panel = controller();
        ASSERT_TRUE(panel->snapshot().isLoaded);
        QCoro::waitFor(panel->refresh(true));
        showDashboards();
        const QByteArrayView path(refusal.path);
        for (const Place& place : places()) {
            SCOPED_TRACE(place.name);
            for (const char* card :
                { "cronJobsCard", "attentionCard", "heartbeatCard", "statusCard" }) {
                VorixOutOfDateNotice* line = refusalUnder(place.pane, card);
                ASSERT_NE(line, nullptr) << card;
                const bool refused = QByteArrayView(card) == refusal.card;
                EXPECT_EQ(line->isVisible(), refused) << card;
                if (refused) {
                    EXPECT_TRUE(
                        line->text().startsWith(VorixL10n::text(VorixL10n::Key::commonNotLoaded)))
                        << line->text().toStdString();
                    EXPECT_TRUE(line->text().contains(VorixL10n::text(failure.reason)))
                        << line->text().toStdString();
                }
            }
            // The refused list claims nothing; the others, read as empty, say so.
            for (const char* empty : { "cronEmpty", "attentionEmpty", "pulsesEmpty" }) {
                const bool claimed
                    = refusal.emptyState && QByteArrayView(empty) == refusal.emptyState;
                EXPECT_EQ(rowShown(place.pane, QString::fromLatin1(empty)), !claimed) << empty;
            }
            DashboardPanel* dashboard = dashboardIn(place.pane);
            ASSERT_NE(dashboard, nullptr);
            EXPECT_EQ(dashboard->attentionBadge()->isVisible(), path != "/api/attention/feed")
                << "an attention list never loaded is called all clear";
        }
        if (path == "/api/attention/feed" && failure.reason == VorixL10n::Key::errorServer)
            VorixTest::saveScreenshot(column.get(), QStringLiteral("dashboard-lists-never-loaded"));
        if (path == "/api/heartbeat/tasks" && failure.reason == VorixL10n::Key::errorTooLarge)
            VorixTest::saveScreenshot(
                compact.get(), QStringLiteral("compact-dashboard-pulses-never-loaded"));

        // Once read, the list shows, an empty one as such.
        serveData();
        backend.route("GET", "/api/cron/jobs", BackendReply::json(R"({"items":[]})"));
        backend.route("GET", "/api/attention/feed", BackendReply::json(R"({"items":[]})"));
        QCoro::waitFor(panel->refresh(true));
        showAll();
        for (const Place& place : places()) {
            SCOPED_TRACE(place.name);
            for (const char* empty : { "cronEmpty", "attentionEmpty", "pulsesEmpty" })
                EXPECT_TRUE(rowShown(place.pane, QString::fromLatin1(empty))) << empty;
            EXPECT_FALSE(refusalUnder(place.pane, refusal.card)->isVisible());
        }
    }
}

TEST_F(ListsRefusedForTheirSize, ADeviceListThatNeverLoadedClaimsNoMissingAgent)
{
    // The device list is read from the same answer as the tools, which fails the whole refresh
    // when it is refused: the snapshot a refusal of the device list alone would publish is
    // handed to the views by a controller that holds it.
    RightPanelSnapshot refused = controller()->snapshot();
    ASSERT_FALSE(refused.dashboard.nodes.isEmpty());
    refused.dashboard.nodes.clear();
    refused.refusedForSize = { { RightPanelOptionalPart::nodes, false } };
    panel = std::make_unique<RightPanelController>(nullptr, nullptr, refused);
    showDashboards();
    const QString agent = VorixL10n::text(VorixL10n::Key::dashboardSystemLocalAgent);
    const QString notDetected = VorixL10n::text(VorixL10n::Key::dashboardSystemAgentNotDetected);
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        VorixOutOfDateNotice* line = refusalUnder(place.pane, "statusCard");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(line->text().startsWith(VorixL10n::text(VorixL10n::Key::commonNotLoaded)));
        QStringList chips;
        for (QWidget* chip : place.pane->findChildren<QWidget*>(QStringLiteral("agentChip"))) {
            if (chip->isVisible())
                chips << chip->accessibleName();
        }
        ASSERT_FALSE(chips.isEmpty());
        for (const QString& chip : std::as_const(chips)) {
            EXPECT_TRUE(chip.startsWith(agent)) << chip.toStdString();
            EXPECT_FALSE(chip.contains(notDetected)) << chip.toStdString();
        }
    }
}
