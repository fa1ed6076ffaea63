/*
 * Runs ListChangeWalk over each right-panel layout, swapping the lists the loopback backend serves
 * while the walk holds the keyboard. The fixture class supplies the changed answers, opens the
 * inbox and makes the controllers read again. The test wraps each layout in a ListChangeWalk::View
 * whose callbacks open it, close it, apply a change and list the writes made. A change reaches the
 * widgets in two steps: the routes are replaced first, then readAgain fetches them. All walks
 * write into one Reach, and the end of the test reads it to prove that the rows were really met.
 */
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/Shell/ShellControllers.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "ModulesOverBackend.h"
#include "support/ListChangeWalk.h"
#include "support/ModuleRoutes.h"
#include "support/TestFiles.h"

// Every list of the right panel a refresh changes (attention rows and the attention inbox,
// working-memory cards, cron jobs, skills, tools, MCP servers, vault credentials), read from the
// loopback backend in the desktop layout's module column, the attention inbox opened from it, and
// the compact layout's module tabs and sheet: the
// backend's lists lose every item, get a new item first, or bring every item in a newer state,
// while the keyboard is on a control the change takes away, moves or rebuilds (see
// ListChangeWalk). The keyboard stays with its control or rests on a place, and keys typed on a
// place write nothing.

namespace keysWhileListsChange {

using namespace modulesOverBackend;
using ListChangeWalk::Change;

// Adds the list changes to the ModulesOverBackend fixture and works on its shared members: backend
// for the routes, toolProviders and vault for the re-reads. Setting a route shows nothing by
// itself, so each helper that serves data has to be followed by a load or by readAgain.
class KeysWhileListsChange : public ModulesOverBackend
{
protected:
    // What the backend's lists hold after `change`.
    void serveChanged(Change change)
    {
        // Replaces the GET answer of one path. All three changes answer the same seven paths, so
        // no list keeps the state of an earlier change.
        const auto answer = [this](const char* path, const QByteArray& json) {
            backend.route("GET", path, BackendReply::json(json));
        };
        // Every enumerator has its own case and there is no default, so a new Change value would
        // leave the routes as they were until a case is added here.
        switch (change) {
        case Change::removed:
            answer("/api/agent/working-memory", R"({"items":[]})");
            answer("/api/agent/skills", R"({"skills":[]})");
            answer("/api/devices/tools-summary", R"({"server_tools":[],"device_tools":[],
                "devices":[]})");
            answer("/api/cron/jobs", R"({"items":[]})");
            answer("/api/attention/feed", R"({"items":[],"pending_count":0})");
            answer("/api/tool-providers/mcp/servers", R"({"servers":[]})");
            answer("/api/vault/credentials", "[]");
            break;
        // In every list the newcomer stands before the items that stay: n0 before t1 and n1, j0
        // before j1, f0 before f1. The ids of those that stay must match the ones in the replaced
        // case, because the id is what makes a row the same item. Where rows can carry a rank or a
        // date, the newcomer has the higher one too: n0 is pinned on 3 January against 1 January,
        // and Budget has priority 2 against 1.
        case Change::moved:
            answer("/api/agent/working-memory", R"({"items":[
                {"id":"n0","content":"Call the plumber","pinned_at":"2026-01-03T00:00:00Z"},
                {"id":"t1","content":"Ship the notes","kind":"task",
                 "pinned_at":"2026-01-01T00:00:00Z",
                 "metadata":{"type":"task","title":"Ship the notes","status":"active",
                  "subtasks":[{"id":"a","title":"Draft","status":"active"}]}},
                {"id":"n1","content":"The staging host is build-3",
                 "pinned_at":"2026-01-01T00:00:00Z"}]})");
            // Skills carry no id in these answers, so the name is the identity. "Travel planner"
            // therefore keeps its name in the replaced case, where only its description,
            // instructions and enabled flag differ.
            answer("/api/agent/skills", R"({"skills":[{"name":"Budget","description":"Money",
                "instructions":"Add it up.","enabled":true,"priority":2},
                {"name":"Travel planner","description":"Trips",
                "instructions":"Compare three options.","enabled":true,"priority":1}]})");
            answer("/api/devices/tools-summary", R"({"server_tools":[{"name":"web_fetch"},
                {"name":"web_search"}],"device_tools":[{"name":"local.fs.list","device_id":"d1"},
                {"name":"local.fs.read","device_id":"d1"}],
                "devices":[{"device_id":"d1","device_name":"Workstation","ws_connected":true}]})");
            answer("/api/cron/jobs", R"({"items":[{"job_id":"j0","name":"Backup",
                "prompt":"Back up","enabled":true,"interval_seconds":600},
                {"job_id":"j1","name":"Digest","prompt":"Summarise","enabled":true,
                "interval_seconds":3600}]})");
            answer("/api/attention/feed", R"({"items":[{"feed_id":"f0","source_id":"s0",
                "title":"Dinner?","interaction_type":"confirm"},{"feed_id":"f1","source_id":"s1",
                "title":"Lunch?","interaction_type":"confirm"}],"pending_count":2})");
            answer("/api/tool-providers/mcp/servers", R"({"servers":[{"server_id":"agenda",
                "display_name":"agenda","transport":"stdio","command_or_url":"/usr/bin/agenda",
                "enabled":true,"live_state":{"state":"connected","tool_count":1}},
                {"server_id":"files","display_name":"files","transport":"stdio",
                "command_or_url":"/usr/bin/files","enabled":true,
                "live_state":{"state":"connected","tool_count":3}}]})");
            answer("/api/vault/credentials", R"([{"id":"c0","service":"gitlab.com",
                "username":"ops"},{"id":"c1","service":"github.com","username":"dev"}])");
            break;
        // The ids stay and the visible fields differ: j1 goes from "Digest" every 3600 seconds to
        // a disabled "Digest daily" every 86400, and c1 from user dev to deploy. A changed id here
        // would turn the case into a removal plus an insertion.
        case Change::replaced:
            answer("/api/agent/working-memory", R"({"items":[
                {"id":"t1","content":"Ship the notes today","kind":"task",
                 "pinned_at":"2026-01-01T00:00:00Z",
                 "metadata":{"type":"task","title":"Ship the notes today","status":"paused",
                  "subtasks":[{"id":"a","title":"Draft","status":"done"}]}},
                {"id":"n1","content":"The staging host is build-4",
                 "pinned_at":"2026-01-01T00:00:00Z"}]})");
            answer("/api/agent/skills", R"({"skills":[{"name":"Travel planner",
                "description":"Trips abroad","instructions":"Compare four options.",
                "enabled":false,"priority":1}]})");
            // The tool names and device d1 stay; the change is in the device, which is renamed and
            // no longer connected.
            answer("/api/devices/tools-summary", R"({"server_tools":[{"name":"web_search"}],
                "device_tools":[{"name":"local.fs.read","device_id":"d1"}],
                "devices":[{"device_id":"d1","device_name":"Workstation 2",
                "ws_connected":false}]})");
            answer("/api/cron/jobs", R"({"items":[{"job_id":"j1","name":"Digest daily",
                "prompt":"Summarise","enabled":false,"interval_seconds":86400}]})");
            answer("/api/attention/feed", R"({"items":[{"feed_id":"f1","source_id":"s1",
                "title":"Lunch at one?","interaction_type":"confirm","priority":2}],
                "pending_count":1})");
            answer("/api/tool-providers/mcp/servers", R"({"servers":[{"server_id":"files",
                "display_name":"files 2","transport":"stdio","command_or_url":"/usr/bin/files",
                "enabled":false,"live_state":{"state":"disconnected","tool_count":0}}]})");
            answer("/api/vault/credentials",
                R"([{"id":"c1","service":"github.com","username":"deploy"}])");
            break;
        }
    }

    // Six items waiting, so the dashboard offers the whole inbox: f1 as the changes above know
    // it, and five more; after a move, with a new item first (the six move down).
    void serveSixWaiting(bool moved = false)
    {
        // f1 is kept apart from the loop because its id and title must agree with serveChanged; f2
        // to f6 exist only here.
        QByteArrayList items { R"({"feed_id":"f1","source_id":"s1","title":"Lunch?",
            "interaction_type":"confirm"})" };
        if (moved)
            items.prepend(R"({"feed_id":"f0","source_id":"s0","title":"Dinner?",
                "interaction_type":"confirm"})");
        // Appends f2 to f6, so the list holds six items, or seven with f0 in front. For i = 2 the
        // pieces join to feed_id "f2", source_id "s2" and title "Item 2".
        for (int i = 2; i <= 6; ++i) {
            const QByteArray n = QByteArray::number(i);
            items << R"({"feed_id":"f)" + n + R"(","source_id":"s)" + n + R"(","title":"Item )"
                    + n + R"(","interaction_type":"confirm"})";
        }
        // The count is taken from the list itself, 6 or 7, so it cannot disagree with the items
        // sent.
        backend.route("GET", "/api/attention/feed",
            BackendReply::json(R"({"items":[)" + items.join(',') + R"(],"pending_count":)"
                + QByteArray::number(items.size()) + "}"));
    }

    // The attention inbox the dashboard of `pane` opens, shown and active; none when it opens none.
    static QWidget* openInbox(ModulesPane* pane)
    {
        auto* dashboard = pane->findChild<DashboardPanel*>();
        if (!dashboard || !dashboard->showAllButton())
            return nullptr;
        // The sheet is looked up right after the click with no event processing between, so the
        // click has to create it synchronously, somewhere below the pane in the object tree.
        dashboard->showAllButton()->click();
        auto* inbox = pane->findChild<AttentionInboxSheet*>();
        if (!inbox)
            return nullptr;
        // The result of the wait is dropped: a window that does not become active in time is not
        // reported here.
        inbox->activateWindow();
        (void)QTest::qWaitForWindowActive(inbox);
        // Pending layout requests are delivered first, then the remaining events, so the rows have
        // their places before the caller uses them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return inbox;
    }

    // The panel, the tool providers and the vault read the backend again.
    void readAgain(RightPanelController* panel, ModulesPane* pane)
    {
        // The three reads run one after another, and waitFor returns only when each has finished.
        // MCP servers and credentials have controllers of their own, so refreshing the panel alone
        // is not enough. The pane is settled only after the last read.
        QCoro::waitFor(panel->refresh(true));
        QCoro::waitFor(toolProviders->refresh());
        QCoro::waitFor(vault->refresh());
        shown(pane);
        QCoreApplication::processEvents();
    }
};

} // namespace keysWhileListsChange

using namespace keysWhileListsChange;

TEST_F(KeysWhileListsChange, TheKeyboardStaysWithItsControlOrRestsOnAPlaceInEveryLayout)
{
    // Shared by every walk below and read only at the end, so it must outlive both loops and must
    // not be reset between views.
    ListChangeWalk::Reach reach;
    for (const Change change : { Change::removed, Change::moved, Change::replaced }) {
        // The desktop layout's module column, at every route, and the attention inbox open over
        // its dashboard with six items waiting.
        QList<std::pair<AppRoute, bool>> columnViews;
        for (const AppRoute& route : VorixTest::moduleRoutes())
            columnViews.append({ route, false });
        // The flag turns this entry into the inbox view: the route is the dashboard, but open
        // returns the sheet instead of the pane.
        columnViews.append({ AppRoute::dashboard(), true });
        // The callbacks below capture route and inbox by reference. Both are structured bindings,
        // which lambdas may capture from C++20 on.
        for (const auto& [route, inbox] : columnViews) {
            // Declared before the pane so that it is destroyed after it, also when the test
            // returns early: the pane is built on this controller.
            std::unique_ptr<RightPanelController> panel;
            std::unique_ptr<ModulesPane> pane;
            ListChangeWalk::View view;
            view.open = [&]() -> QWidget* {
                // An earlier pane has to go before its controller is replaced a few lines down.
                // The routes are then set before controller() is called, because it comes back
                // with the lists already loaded.
                pane.reset();
                serveData();
                if (inbox)
                    serveSixWaiting();
                panel = controller();
                pane = paneFor(panel.get(), route);
                pane->activateWindow();
                (void)QTest::qWaitForWindowActive(pane.get());
                shown(pane.get());
                return inbox ? openInbox(pane.get()) : pane.get();
            };
            // The gate opens before anything is torn down, the pane goes before its controller,
            // and letHeldWritesEnd runs last, when neither is left.
            view.close = [&] {
                gate.setOpen(true);
                pane.reset();
                panel.reset();
                letHeldWritesEnd();
            };
            view.change = [&](Change kind) {
                // For the inbox a move needs a second answer: serveChanged leaves only f0 and f1
                // in the feed, so f2 to f6 would vanish and the move would also be a removal. The
                // later route wins, giving f0 to f6. With the other two changes the feed does
                // shrink, to nothing or to f1 alone.
                serveChanged(kind);
                // The inbox's six move down under a new item, none leaving.
                if (inbox && kind == Change::moved)
                    serveSixWaiting(true);
                readAgain(panel.get(), pane.get());
            };
            view.writes = [this] { return writeTargets(); };
            if (inbox) {
                // Tried once before the walk, so that a dashboard offering no inbox fails with a
                // clear message. The trial view is closed again and the walk starts from nothing
                // open.
                ASSERT_NE(view.open(), nullptr) << "no inbox opened";
                view.close();
            }
            // The label names the view in the reach entries. "inbox" is matched by the check at
            // the end of the test, so the two must change together.
            ListChangeWalk::walk(view, change,
                inbox ? std::string("inbox") : "column " + route.routeID().toStdString(), reach);
            // A fatal assertion inside walk only leaves walk itself; without this check the loop
            // would go on to the next view.
            if (HasFatalFailure())
                return;
        }
        // The compact layout's sheet of the session's modules.
        const QList<AppRoute> routes = MobileShellView::modulesSheetRoutes();
        for (const AppRoute& route : routes) {
            std::unique_ptr<RightPanelController> panel;
            std::unique_ptr<ShellViewModel> model;
            // QPointer does not own the sheet, so open and close delete it by hand. It becomes
            // null once the sheet is gone, which makes another delete harmless.
            QPointer<ModulesSheet> sheet;
            ListChangeWalk::View view;
            view.open = [&]() -> QWidget* {
                delete sheet.data();
                serveData();
                panel = controller();
                model.reset(ShellViewModel::createInitial());
                sheet = modulesSheet(panel.get(), model.get(), routes, route);
                return sheet;
            };
            // The sheet goes first, since it was built on both the panel and the model.
            view.close = [&] {
                gate.setOpen(true);
                delete sheet.data();
                panel.reset();
                model.reset();
                letHeldWritesEnd();
            };
            view.change = [&](Change kind) {
                serveChanged(kind);
                readAgain(panel.get(), sheet->pane());
            };
            view.writes = [this] { return writeTargets(); };
            ListChangeWalk::walk(view, change, "sheet " + route.routeID().toStdString(), reach);
            if (HasFatalFailure())
                return;
        }
    }
    // The compact layout's module tabs (dashboard, toolkit, usage), in the compact shell itself.
    for (const Change change : { Change::removed, Change::moved, Change::replaced }) {
        // Three tabs under three changes make nine walks, each with a shell of its own.
        for (const MobileTab tab : { MobileTab::dashboard, MobileTab::toolkit, MobileTab::usage }) {
            std::unique_ptr<RightPanelController> panel;
            std::unique_ptr<ShellViewModel> model;
            std::unique_ptr<MobileShellView> shell;
            Vorix::UserDefaults defaults(
                VorixTest::temporaryFolder() + QStringLiteral("/compact.ini"));
            ListChangeWalk::View view;
            view.open = [&]() -> QWidget* {
                shell.reset();
                serveData();
                panel = controller();
                model.reset(ShellViewModel::createInitial());
                // The pane is discarded at once, so only what paneFor does besides returning it
                // can matter here. The call stands before the lines that take toolProviders and
                // vault from the fixture.
                paneFor(panel.get(), AppRoute::dashboard()).reset();
                ShellControllers controllers;
                // These are borrowed pointers: the panel stays owned by this round and the other
                // two by the fixture, so the shell must be gone before any of them.
                controllers.rightPanel = panel.get();
                controllers.toolProviders = toolProviders.get();
                controllers.vault = vault.get();
                shell = std::make_unique<MobileShellView>(model.get(), controllers, &defaults);
                shell->resize(520, 1400);
                // Selected before the shell is shown, so the tab under test is the first one on
                // screen.
                shell->selectTab(tab);
                shell->show();
                shell->activateWindow();
                (void)QTest::qWaitForWindowActive(shell.get());
                shown(shell->modulesTab(tab));
                // The walk gets the tab, not the shell, which keeps it to the module's own
                // controls. The window activated above is still the shell.
                return shell->modulesTab(tab);
            };
            view.close = [&] {
                gate.setOpen(true);
                shell.reset();
                panel.reset();
                model.reset();
                letHeldWritesEnd();
            };
            view.change = [&](Change kind) {
                serveChanged(kind);
                readAgain(panel.get(), shell->modulesTab(tab));
            };
            view.writes = [this] { return writeTargets(); };
            // The tab appears in the label as its enum number.
            ListChangeWalk::walk(view, change, "compact tab " + std::to_string(int(tab)), reach);
            if (HasFatalFailure())
                return;
        }
    }
    // The walk met the lists' rows: an attention row (on the dashboard and in the inbox), a
    // working-memory card, a cron job, a skill, a tool, an MCP server and a vault credential, each
    // under the keyboard.
    const QString met = reach.changedUnderTheKeyboard.join(u'\n');
    // The inbox has to be met under each change separately; a row met in the dashboard column does
    // not count.
    for (const Change change : { Change::removed, Change::moved, Change::replaced }) {
        const QString inInbox = QString::fromStdString("inbox " + ListChangeWalk::nameOf(change));
        // The entries are joined by newlines and the pattern cannot cross one, so the label and
        // the row must stand in the same entry. Ending at "attentionRow:f" accepts any feed item,
        // f0 to f6. The label is escaped so that it matches literally.
        EXPECT_TRUE(met.contains(QRegularExpression(
            QRegularExpression::escape(inInbox) + QStringLiteral(": [^\\n]*attentionRow:f"))))
            << inInbox.toStdString() << ": no inbox row met";
    }
    // These names need to turn up only once, in whichever view and change. They are plain
    // substring matches, and as expectations, not assertions, they report every missing name in
    // one run.
    for (const char* row : { "attentionRow:f1", "cronRow:j1", "skill-row", "tool-row",
             "workingMemory", "rowActions", "revokeButton" })
        EXPECT_TRUE(met.contains(QLatin1String(row))) << row << " not met";
}
