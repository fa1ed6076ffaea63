// The right panel's list views opened over a long list: each real view (the dashboard's cron
// jobs and items needing attention, the attention inbox, working-memory tasks, skills, tools, MCP
// servers, vault credentials, the vault's audit, feedback history, heartbeat tasks, usage plans and
// packs) fed by the application's
// controller from the local test backend, with 100 and with 10,000 items side by side. Figures per
// case:
//
// - worst_step_ms: the longest the GUI thread went without turning its event loop while the
//   view was opened and shown, scrolled to its end and refreshed with one item changed (a window
//   stalls that long);
// - view_MiB: how much more heap the process held while the view was shown (the answer's
//   parsing is done before and not counted);
// - rows: the rows built;
// - ratio: the 10,000 items' worst step and memory over the 100 items' (printed after the run).
//
// A view should cost what it shows: both figures about the same for 100 and 10,000 items.
#include "API/VorixAPIClientFactory.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/FeedbackHistoryRow.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelActions.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Vault/VaultAuditView.h"

#include "support/SmallPanelAnswers.h"
#include "support/TestBackend.h"

#include <QApplication>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include <malloc.h>

using VorixTest::BackendReply;

namespace {

// Made at the first call and kept until the process ends, so all the cases share one backend and
// one base URL. A route set for one case is still there at the next, which is why openOnce puts
// the small answers back before it sets its own.
VorixTest::TestBackend& longListsBackend()
{
    static VorixTest::TestBackend shared;
    return shared;
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One case of the benchmark: where to go in the pane, which request to answer with a long list,
// and how to count the rows that came of it. openOnce runs the steps in the order route, reach,
// rows, reload.
struct ListView
{
    const char* name;
    AppRoute route;
    const char* path;
    // Builds the reply for `path` with `count` items. The suffix is empty for the first load and "
    // changed" for the refresh, and it alters just the item at index 1, so a count below 2 would
    // give two equal answers.
    std::function<QByteArray(int count, const QString& suffix)> answer;
    // Gets the widget `reach` returned, or the whole pane where `reach` is empty, and counts row
    // widgets that exist, not items in the answer.
    std::function<int(QWidget*)> rows;
    // What the user does to see the list once the route shows (a tab, a sheet); what holds it.
    std::function<QWidget*(ModulesPane*)> reach = {};
    // What the user does to read the list again, beside the panel's own refresh.
    std::function<void(QWidget*)> reload = {};
};

// Turns the event loop until `done`, for at most a minute.
template <typename Condition> void turnUntil(Condition done)
{
    // Returns in the same way whether the condition came true or the minute ran out, so a caller
    // that depends on the condition has to look again. The condition is tested between turns, so
    // one long turn can run past the minute.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

int rowsNamed(QWidget* root, const QString& name)
{
    int rows = 0;
    // The test is for rows hidden themselves: a row merely scrolled out of sight still counts, one
    // put away with hide() does not. The bool adds 1 or 0.
    for (QWidget* row : root->findChildren<QWidget*>(name))
        rows += !row->isHidden();
    return rows;
}

QWidget* feedbackHistory(ModulesPane* pane)
{
    auto* tabs = pane->findChild<VorixSegmentedSelector*>(QStringLiteral("feedbackTabs"));
    if (!tabs)
        return pane;
    // Takes the history to be behind the last tab; the selector must have at least one segment for
    // last(). The refresh button's presence is then the sign that the history is there to be
    // counted.
    tabs->segments().last()->click();
    turnUntil([pane] { return pane->findChild<QWidget*>(QStringLiteral("feedbackRefresh")); });
    return pane;
}

void reloadFeedbackHistory(QWidget* root)
{
    // Looked up anew at each call, because the button is expected to go away while the history
    // loads and a kept pointer could dangle.
    const auto link
        = [root] { return root->findChild<QAbstractButton*>(QStringLiteral("feedbackRefresh")); };
    if (QAbstractButton* refresh = link())
        refresh->click();
    // The two waits must stay in this order. Waiting at once for a button would be satisfied by
    // the old one, before the reload had begun; so first it has to disappear, then one has to be
    // there again. Each wait has its own limit of a minute.
    turnUntil([&] { return !link(); });
    turnUntil([&] { return link() != nullptr; });
}

QWidget* vaultAudit(ModulesPane* pane)
{
    auto* open = pane->findChild<QAbstractButton*>(QStringLiteral("auditButton"));
    if (!open)
        return pane;
    open->click();
    // Searched for straight after the click, with no turn of the event loop between, so this finds
    // a sheet only if the click handler itself makes it. Otherwise the pane stands in as the root.
    auto* sheet = pane->findChild<VaultAuditView*>();
    if (!sheet)
        return pane;
    // A fixed height gives the list the same room with 100 and with 10,000 items, so that a
    // difference in rows comes from the list and not from the window.
    sheet->resize(sheet->width(), 900);
    return sheet;
}

template <typename Row> int rowsBuilt(QWidget* pane)
{
    // The same count as rowsNamed, but by class: findChildren matches through the meta-object, so
    // Row has to be a Q_OBJECT class.
    int rows = 0;
    for (Row* row : pane->findChildren<Row*>())
        rows += !row->isHidden();
    return rows;
}

QByteArray attentionFeed(int count, const QString& suffix)
{
    QJsonArray items;
    // Every third item, from index 0, is guidance and the others are memory: of 10 items, 0, 3, 6
    // and 9 are guidance. The feed serves two cases, the dashboard's own rows and the inbox.
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject { { "feed_id", QStringLiteral("f%1").arg(i) },
            { "source_id", QStringLiteral("s%1").arg(i) },
            { "source_kind", i % 3 == 0 ? "guidance" : "memory" },
            { "title", QStringLiteral("Item %1%2").arg(i).arg(i == 1 ? suffix : "") },
            { "body", "Should the weekly digest go out on Friday this time?" },
            { "interaction_type", "confirm" } });
    return json({ { "items", items }, { "pending_count", count } });
}

// The attention inbox the dashboard's "Show all" opens.
QWidget* attentionInbox(ModulesPane* pane)
{
    auto* dashboard = pane->findChild<DashboardPanel*>();
    if (!dashboard || !dashboard->showAllButton())
        return pane;
    // The sheet is looked up right after the click, as in vaultAudit. If there is none, the pane
    // is returned and its attention rows are counted instead.
    dashboard->showAllButton()->click();
    auto* inbox = pane->findChild<AttentionInboxSheet*>();
    return inbox ? static_cast<QWidget*>(inbox) : pane;
}

const QList<ListView>& listViews()
{
    // A case's place in this list is its first benchmark argument, so longListArguments and
    // BM_OpenLongList must see the same order. The list is built once and not changed, which keeps
    // references to its elements valid.
    static const QList<ListView> views {
        { "cron_jobs", AppRoute::dashboard(), "/api/cron/jobs",
            [](int count, const QString& suffix) {
                // The refresh turns "Job 1" into "Job 1 changed" while its job_id stays "job-1":
                // the same item with new text, not one removed and another added. The cases below
                // that have an id field do likewise.
                QJsonArray items;
                for (int i = 0; i < count; ++i)
                    items.append(QJsonObject { { "job_id", QStringLiteral("job-%1").arg(i) },
                        { "name", QStringLiteral("Job %1%2").arg(i).arg(i == 1 ? suffix : "") },
                        { "prompt", "Summarise the news of the day in five lines" },
                        { "enabled", true }, { "interval_seconds", 3600 } });
                return json({ { "items", items } });
            },
            rowsBuilt<CronJobRow> },
        { "working_memory", AppRoute::workingMemory(WorkingMemoryTab::all),
            "/api/agent/working-memory",
            [](int count, const QString& suffix) {
                QJsonArray items;
                for (int i = 0; i < count; ++i) {
                    // Used for both the content and the metadata's title, so the two still agree
                    // after the change.
                    const QString title
                        = QStringLiteral("Task %1%2").arg(i).arg(i == 1 ? suffix : "");
                    items.append(QJsonObject { { "id", QStringLiteral("wm-%1").arg(i) },
                        { "content", title }, { "kind", "task" },
                        { "pinned_at", "2026-12-01T08:00:00Z" },
                        { "metadata",
                            QJsonObject { { "type", "task" }, { "title", title },
                                { "status", "active" } } } });
                }
                return json({ { "items", items } });
            },
            rowsBuilt<WorkingMemoryCard> },
        { "skills", AppRoute::toolkit(ToolkitTab::skills), "/api/agent/skills",
            [](int count, const QString& suffix) {
                // A skill here has no id, and its name is the one field that differs between
                // items, so the refresh changes the very field that tells them apart. The tools
                // case is the same.
                QJsonArray skills;
                for (int i = 0; i < count; ++i)
                    skills.append(QJsonObject {
                        { "name", QStringLiteral("Skill %1%2").arg(i).arg(i == 1 ? suffix : "") },
                        { "description", "Plans trips" }, { "instructions", "Compare options." },
                        { "enabled", true }, { "priority", 1 } });
                return json({ { "skills", skills } });
            },
            rowsBuilt<SkillRow> },
        { "mcp_servers", AppRoute::toolkit(ToolkitTab::mcp), "/api/tool-providers/mcp/servers",
            [](int count, const QString& suffix) {
                QJsonArray servers;
                for (int i = 0; i < count; ++i)
                    servers.append(QJsonObject { { "server_id", QStringLiteral("s%1").arg(i) },
                        { "display_name",
                            QStringLiteral("Server %1%2").arg(i).arg(i == 1 ? suffix : "") },
                        { "transport", "stdio" }, { "command_or_url", "/usr/bin/files" },
                        { "enabled", true },
                        { "live_state",
                            QJsonObject { { "state", "connected" }, { "tool_count", 3 } } } });
                return json({ { "servers", servers } });
            },
            rowsBuilt<ToolProvidersServerRow> },
        { "vault", AppRoute::vault(), "/api/vault/credentials",
            [](int count, const QString& suffix) {
                QJsonArray credentials;
                for (int i = 0; i < count; ++i)
                    credentials.append(QJsonObject { { "id", QStringLiteral("c%1").arg(i) },
                        { "service",
                            QStringLiteral("service-%1.example%2")
                                .arg(i)
                                .arg(i == 1 ? suffix : "") },
                        { "username", "dev" } });
                // This answer is a bare array, which json() above does not take, as it wraps an
                // object.
                return QJsonDocument(credentials).toJson(QJsonDocument::Compact);
            },
            [](QWidget* pane) { return rowsNamed(pane, QStringLiteral("credentialRow")); } },
        { "vault_audit", AppRoute::vault(), "/api/vault/audit/me",
            [](int count, const QString& suffix) {
                // Shares its route with the vault case but fills another path; the credentials
                // stay at the empty list from serveSmallAnswers, so the audit is the long list
                // here.
                QJsonArray items;
                for (int i = 0; i < count; ++i)
                    items.append(QJsonObject { { "id", QStringLiteral("e%1").arg(i) },
                        { "action", QStringLiteral("credential.read%1").arg(i == 1 ? suffix : "") },
                        { "resource_id", QStringLiteral("cred-%1").arg(i) },
                        { "created_at", "2026-12-01T08:00:00Z" } });
                return json({ { "items", items } });
            },
            [](QWidget* root) { return rowsNamed(root, QStringLiteral("auditRow")); }, vaultAudit },
        { "feedback", AppRoute::dashboard(), "/api/feedback",
            [](int count, const QString& suffix) {
                QJsonArray items;
                for (int i = 0; i < count; ++i)
                    items.append(QJsonObject { { "id", QStringLiteral("fb-%1").arg(i) },
                        { "content",
                            QStringLiteral("The sidebar is great %1%2")
                                .arg(i)
                                .arg(i == 1 ? suffix : "") },
                        { "status", "open" }, { "admin_reply", "Thank you!" },
                        { "created_at", "2026-12-01T08:00:00Z" } });
                return json({ { "items", items } });
            },
            rowsBuilt<FeedbackHistoryRow>, feedbackHistory, reloadFeedbackHistory },
        { "heartbeat_tasks", AppRoute::dashboard(), "/api/heartbeat/tasks",
            [](int count, const QString& suffix) {
                QJsonArray tasks;
                // The suffix serves as a flag here and does not appear in the text: with it, task
                // 1 goes from a cadence of 3600 seconds to 600. Odd indexes are user tasks, even
                // ones system tasks.
                for (int i = 0; i < count; ++i)
                    tasks.append(QJsonObject { { "key", QStringLiteral("task_%1").arg(i) },
                        { "scope", i % 2 ? "user" : "system" },
                        { "cadence_seconds", i == 1 && !suffix.isEmpty() ? 600 : 3600 },
                        { "enabled", true }, { "last_run_at", "2026-12-01T08:00:00Z" } });
                return json({ { "tasks", tasks }, { "pulses", QJsonArray {} } });
            },
            [](QWidget* root) {
                int rows = 0;
                // The object names have a part after the colon, so an exact search by name would
                // not match them; every child widget is checked for the prefix.
                for (QWidget* card : root->findChildren<QWidget*>()) {
                    rows += !card->isHidden()
                        && card->objectName().startsWith(QStringLiteral("heartbeatTask:"));
                }
                return rows;
            } },
        { "usage_plans", AppRoute::usage(UsageMode::default_), "/api/credits/config",
            [](int count, const QString& suffix) {
                // Plans and packs come from the same path. Each of the two cases sends its own
                // list and leaves the other's key out, so one long list is measured at a time.
                QJsonArray plans;
                for (int i = 0; i < count; ++i)
                    plans.append(QJsonObject { { "id", QStringLiteral("plan-%1").arg(i) },
                        { "display_name",
                            QStringLiteral("Plan %1%2").arg(i).arg(i == 1 ? suffix : "") },
                        { "description", "For steady use" }, { "monthly_zpu", 12000 },
                        { "price_usd_monthly", 20 } });
                return json(
                    { { "plans", plans }, { "web_billing_url", "https://billing.example.com" } });
            },
            [](QWidget* root) { return rowsNamed(root, QStringLiteral("usagePlanRow")); } },
        { "usage_packs", AppRoute::usage(UsageMode::default_), "/api/credits/config",
            [](int count, const QString& suffix) {
                QJsonArray packs;
                for (int i = 0; i < count; ++i)
                    packs.append(QJsonObject { { "id", QStringLiteral("pack-%1").arg(i) },
                        { "display_name",
                            QStringLiteral("Pack %1%2").arg(i).arg(i == 1 ? suffix : "") },
                        { "zpu", 10000 }, { "price_usd", 5 }, { "discount_pct", 10 } });
                return json(
                    { { "packs", packs }, { "web_credits_url", "https://credits.example.com" } });
            },
            [](QWidget* root) { return rowsNamed(root, QStringLiteral("usagePackRow")); } },
        { "attention", AppRoute::dashboard(), "/api/attention/feed", attentionFeed,
            rowsBuilt<AttentionRow> },
        { "attention_inbox", AppRoute::dashboard(), "/api/attention/feed", attentionFeed,
            rowsBuilt<AttentionRow>, attentionInbox },
        { "tools", AppRoute::toolkit(ToolkitTab::tools), "/api/devices/tools-summary",
            [](int count, const QString& suffix) {
                QJsonArray tools;
                for (int i = 0; i < count; ++i)
                    tools.append(QJsonObject {
                        { "name", QStringLiteral("tool_%1%2").arg(i).arg(i == 1 ? suffix : "") } });
                return json({ { "server_tools", tools } });
            },
            [](QWidget* pane) {
                int rows = 0;
                for (QWidget* row : pane->findChildren<QWidget*>()) {
                    rows += row->objectName().startsWith(QStringLiteral("tool-row-"))
                        && !row->isHidden();
                }
                return rows;
            } },
    };
    return views;
}

void serveSmallAnswers()
{
    // Called at the start of each openOnce, before the measured list is set. It relies on a later
    // route for the same path taking the place of an earlier one, and so undoes the long answer of
    // the case before.
    VorixTest::TestBackend& backend = longListsBackend();
    VorixBench::serveSmallPanelAnswers(backend);
    // The lists of the tool providers' and the vault's own controllers.
    const auto answer = [&backend](const char* path, const char* json) {
        // Here `json` is the lambda's parameter, which hides the function of that name above.
        backend.route("GET", path, BackendReply::json(json));
    };
    answer("/api/tool-providers/mcp/servers", R"({"servers":[]})");
    answer("/api/vault/health", R"({"status":"ok"})");
    answer("/api/vault/settings", "{}");
    answer("/api/vault/audit/me", R"({"items":[]})");
    answer("/api/vault/credentials", "[]");
    answer("/api/feedback", R"({"items":[]})");
}

// The longest the GUI thread went without turning its event loop while it turns it, and the
// longest of the steps timed without it.
class StepWatch
{
public:
    StepWatch()
    {
        // A zero interval makes the timer fire again on each turn of the loop, so the time between
        // two ticks is the time one turn took.
        m_ticker.setInterval(0);
        // The lambda holds `this`, so a StepWatch has to stay where it was made.
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void startLoop()
    {
        // Restarted first, so that time spent before the loop phase is not taken for a stall.
        m_since.start();
        m_ticker.start();
    }
    void stopLoop()
    {
        // Closes the last gap by hand: work done since the last timeout would otherwise be lost
        // when the ticker stops.
        tick();
        m_ticker.stop();
    }
    template <typename Step> void timed(Step step)
    {
        // For a step that does not turn the loop itself: its whole length counts as one stall.
        // Steps that wait inside go between startLoop and stopLoop instead, where the ticks cut
        // the waiting into turns.
        QElapsedTimer timer;
        timer.start();
        step();
        m_worst = std::max(m_worst, double(timer.nsecsElapsed()) / 1e6);
    }
    double worstMs() const { return m_worst; }

private:
    void tick()
    {
        // Ticks at 0, 4 and 30 ms leave gaps of 4 and 26 ms, and the worst becomes 26. The worst
        // is not reset between phases, so one watch covers a whole opening.
        m_worst = std::max(m_worst, double(m_since.nsecsElapsed()) / 1e6);
        m_since.start();
    }
    QTimer m_ticker;
    QElapsedTimer m_since;
    double m_worst = 0;
};

void turnLoop(StepWatch& watch, int turns)
{
    watch.startLoop();
    // Several turns, because work handled in one can post more for the next, such as layout and
    // painting.
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
    // processEvents called outside a running event loop leaves deleteLater objects waiting, so
    // they are deleted here explicitly. This comes before stopLoop, so their deletion counts
    // towards the worst step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    watch.stopLoop();
}

struct Figures
{
    double worstMs = 0;
    double viewMiB = 0;
};
// Filled by BM_OpenLongList under keys such as "cron_jobs/100" and read by main for the ratios.
// The warm-up calls openOnce directly and leaves nothing here.
std::map<std::string, Figures>& figures()
{
    static std::map<std::string, Figures> all;
    return all;
}

// Bytes the allocator has handed out and not had back; memory freed but still kept by the process
// is not part of it.
double heapMiB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

struct Opened
{
    double worst = 0;
    double viewMiB = 0;
    int rows = 0;
};
Opened openOnce(const ListView& view, int count);

void BM_OpenLongList(benchmark::State& state)
{
    const ListView& view = listViews()[state.range(0)];
    const int count = int(state.range(1));
    Opened opened;
    // The time the library itself reports covers all of openOnce, with building the answers and
    // loading them. The figures to compare are the counters below.
    for (auto _ : state)
        opened = openOnce(view, count);
    state.counters["worst_step_ms"] = opened.worst;
    state.counters["view_MiB"] = opened.viewMiB;
    state.counters["rows"] = opened.rows;
    state.SetLabel(view.name);
    figures()[std::string(view.name) + "/" + std::to_string(count)]
        = { opened.worst, opened.viewMiB };
}

Opened openOnce(const ListView& view, int count)
{
    ShellModules::registerAll();
    VorixTest::TestBackend& backend = longListsBackend();
    serveSmallAnswers();
    const QUrl url = backend.baseUrl();
    const Vorix::VorixURLSessionAPI api(url, QStringLiteral("t"));
    double worst = 0;
    double viewMiB = 0;
    int rows = 0;
    {
        // Has to follow serveSmallAnswers, which may set the same path, and come before the
        // controllers load.
        backend.route("GET", view.path, BackendReply::json(view.answer(count, QString())));
        auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t")), api);
        RightPanelController panel(provider, nullptr, RightPanelSnapshot::placeholder());
        // Runs the event loop until the refresh has finished. All three controllers load before
        // the heap is read and the watch is made, so fetching and parsing the first answer enters
        // neither figure.
        QCoro::waitFor(panel.refresh(false));
        ToolProvidersController toolProviders(std::make_shared<LiveToolProvidersServices>(api));
        VaultManagementController vault(std::make_shared<LiveVaultManagementProvider>(api),
            url.toString(), QStringLiteral("a"));
        QCoro::waitFor(toolProviders.refresh());
        QCoro::waitFor(vault.refresh());
        QCoreApplication::processEvents();
        const double before = heapMiB();

        StepWatch watch;
        std::unique_ptr<ModulesPane> pane;
        // Building, showing and refreshing the pane happens in one go without returning to the
        // loop, so it is timed as a single step.
        watch.timed([&] {
            ModulesPane::Sources sources;
            sources.rightPanel = &panel;
            sources.toolProviders = &toolProviders;
            sources.vault = &vault;
            pane = std::make_unique<ModulesPane>(
                sources, RightPanelActions::forControllers(&panel, nullptr), view.route);
            // The same size for every case, so both counts have equal room for rows.
            pane->resize(420, 1000);
            pane->show();
            pane->refresh();
        });
        turnLoop(watch, 8);
        QWidget* root = pane.get();
        if (view.reach) {
            // Watched as a loop phase and not with timed(), since reaching a list may wait in
            // turnUntil; the wait as a whole is not a stall.
            watch.startLoop();
            root = view.reach(pane.get());
            watch.stopLoop();
            turnLoop(watch, 8);
        }
        // Read before the scrolling and the second refresh, so it holds what the first showing
        // cost. It is a difference between two readings, so it can come out at zero or below.
        viewMiB = heapMiB() - before;
        rows = view.rows(root);

        // Scrolled to the end, as far as the list goes.
        QScrollArea* area = nullptr;
        // The tallest visible scroll area under the root is taken to be the list's. With equal
        // heights the first found stays, because the comparison is strict.
        for (QScrollArea* candidate : root->findChildren<QScrollArea*>()) {
            if (candidate->isVisible() && (!area || candidate->height() > area->height()))
                area = candidate;
        }
        // Twice, because reaching the end may build or measure rows and so move the maximum; the
        // second pass goes to the new end. Without a scroll area the loop does not run.
        for (int pass = 0; area && pass < 2; ++pass) {
            watch.timed(
                [&] { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); });
            turnLoop(watch, 4);
        }
        // A refresh that changes one item.
        backend.route("GET", view.path, BackendReply::json(view.answer(count, " changed")));
        // Unlike the first load, this one is watched: the waits turn the loop, so a long parse or
        // update inside a turn shows up as a gap between ticks.
        watch.startLoop();
        QCoro::waitFor(panel.refresh(true));
        QCoro::waitFor(toolProviders.refresh());
        QCoro::waitFor(vault.refresh());
        if (view.reload)
            view.reload(root);
        watch.stopLoop();
        watch.timed([&] { pane->refresh(); });
        turnLoop(watch, 4);
        // Taken before the pane is destroyed, so tearing it down does not count.
        worst = watch.worstMs();
        // The pane was given pointers to the three controllers, so it goes first, and its deferred
        // deletions are delivered while they still exist. It also keeps leftovers out of the next
        // case's heap reading.
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return { worst, viewMiB, rows };
}

void longListArguments(benchmark::internal::Benchmark* bench)
{
    // The first argument is an index into listViews: { 0, 100 } and { 0, 10000 } are the two sizes
    // of cron_jobs.
    for (int view = 0; view < int(listViews().size()); ++view) {
        bench->Args({ view, 100 });
        bench->Args({ view, 10000 });
    }
}

// Apply calls longListArguments at once, during static initialisation, so listViews is built
// before main and nothing in it may need the QApplication. One iteration means one opening for
// each case.
BENCHMARK(BM_OpenLongList)->Apply(longListArguments)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is made, which chooses its platform plugin then. A value already
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    VorixFont::installSubstitutions();
    // Fonts, styles and the first widgets of each kind are made once, outside what is measured.
    for (const ListView& view : listViews())
        openOnce(view, 10);
    // Comes after QApplication, which takes its own options out of argc and argv first; the
    // benchmark library then reads what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios: 10,000 items over 100.
    for (const ListView& view : listViews()) {
        const std::string name(view.name);
        const auto small = figures().find(name + "/100");
        const auto large = figures().find(name + "/10000");
        // A case can lack a figure, for example when a filter on the command line left one of the
        // sizes out; then there is no ratio to print.
        if (small == figures().end() || large == figures().end())
            continue;
        // The lower bounds keep the division away from zero. Steps of 2 ms and 3 ms print x1.50;
        // with 0 MiB for the small list and 0.5 for the large, the divisor is 0.01 and the line
        // shows x50.00, so a memory ratio over a tiny base says little.
        std::printf("%-16s worst step %7.1f ms -> %7.1f ms (x%.2f), view memory %6.1f MiB -> %6.1f "
                    "MiB (x%.2f)\n",
            name.c_str(), small->second.worstMs, large->second.worstMs,
            large->second.worstMs / std::max(small->second.worstMs, 0.001), small->second.viewMiB,
            large->second.viewMiB, large->second.viewMiB / std::max(small->second.viewMiB, 0.01));
    }
    return 0;
}
