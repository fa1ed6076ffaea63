#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "ModulesOverBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

// Keys typed while a refresh reorders a list under the keyboard land where they were typed:
// every list of the right panel that a refresh reorders (the dashboard's attention rows and the
// attention inbox, working-memory cards, cron jobs, skills, MCP servers, vault credentials) is
// read from the loopback backend, the user puts the keyboard on a control of one item's row (the
// reply line, or the row's switch, menu or button) and types, a refresh brings a new item first,
// and the user types on. What was typed stays in the row, the row keeps the keyboard, and the
// only write at the backend is the one the keys make, for that item. The keys go to the window
// that has the keyboard, which hands them to its focused control, as the platform does.

namespace keysDuringReorder {

using namespace modulesOverBackend;

class KeysDuringReorder : public ModulesOverBackend
{
protected:
    // Types as the keyboard does: each key goes to the window that has the keyboard, and from
    // there to its focused control or open menu, whatever that is at the moment.
    static void typeText(QWidget* window, const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        QCoreApplication::processEvents();
    }
    static void press(QWidget* window, Qt::Key key)
    {
        QTest::keyClick(window->windowHandle(), key);
        QCoreApplication::processEvents();
    }
    // A key to the window that has the keyboard now: a sheet a key opened, once the window
    // manager made it active, else `window`.
    static void pressInActive(QWidget* window, Qt::Key key)
    {
        const QList<VorixSheet*> sheets = openSheets();
        if (sheets.isEmpty()) {
            press(window, key);
            return;
        }
        sheets.first()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheets.first()));
        press(sheets.first(), key);
    }

    // The panel reads the backend again and the view shows what it read.
    void refreshed(RightPanelController* panel, ModulesPane* pane)
    {
        QCoro::waitFor(panel->refresh(true));
        shown(pane);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Items of the attention feed, newest first: each a text reply with its own source.
    static QByteArray feed(const QStringList& ids)
    {
        QJsonArray items;
        for (const QString& id : ids)
            items.append(QJsonObject { { "feed_id", id }, { "source_id", "src-" + id },
                { "title", "Question " + id }, { "interaction_type", "text_reply" },
                { "capabilities", QJsonArray { "snooze", "dismiss" } } });
        return QJsonDocument(QJsonObject { { "items", items }, { "pending_count", ids.size() } })
            .toJson();
    }

    template <typename Row>
    static Row* rowWhere(QWidget* root, const std::function<bool(Row*)>& matches)
    {
        for (Row* row : root->findChildren<Row*>()) {
            if (row->isVisible() && matches(row))
                return row;
        }
        return nullptr;
    }
};

} // namespace keysDuringReorder

using namespace keysDuringReorder;

// The reply line of an attention row, on the dashboard and in the open inbox: a new item comes
// first while the reply is typed (on the dashboard it pushes the row out of the five).
TEST_F(KeysDuringReorder, AReplyTypedWhileNewItemsComeFirstIsSentWholeForItsItem)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        const QStringList before { "a", "b", "c", "d", "e", "f" };
        backend.route("GET", "/api/attention/feed", BackendReply::json(feed(before)));
        auto panel = controller();
        auto pane = paneFor(panel.get(), AppRoute::dashboard());
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        shown(pane.get());
        QWidget* window = pane.get();
        if (inInbox) {
            auto* dashboard = pane->findChild<DashboardPanel*>();
            ASSERT_TRUE(dashboard && dashboard->showAllButton());
            dashboard->showAllButton()->setFocus(Qt::TabFocusReason);
            press(pane.get(), Qt::Key_Space);
            auto* inbox = pane->findChild<AttentionInboxSheet*>();
            ASSERT_TRUE(inbox);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(inbox));
            window = inbox;
        }
        AttentionRow* row = rowWhere<AttentionRow>(
            window, [](AttentionRow* r) { return r->item().feedId == QStringLiteral("e"); });
        ASSERT_TRUE(row);
        auto* reply = row->findChild<QLineEdit*>();
        reply->setFocus(Qt::MouseFocusReason);
        const int writesBefore = writes();
        const QByteArray answer = "/api/agent/guidance/inbox/src-e/actions";
        const qsizetype answersBefore = backend.requests(answer).size();
        typeText(window, QStringLiteral("Move it to "));

        backend.route(
            "GET", "/api/attention/feed", BackendReply::json(feed(QStringList { "new" } + before)));
        refreshed(panel.get(), pane.get());
        typeText(window, QStringLiteral("Monday"));
        ASSERT_TRUE(row->isVisible()) << "the row being typed in left the screen";
        EXPECT_EQ(QApplication::focusWidget(), reply);
        EXPECT_EQ(reply->text(), QStringLiteral("Move it to Monday"));
        press(window, Qt::Key_Return);

        ASSERT_TRUE(heldEventually([&] { return writes() > writesBefore; }));
        QCoreApplication::processEvents();
        const QStringList made = writeTargets().mid(writesBefore);
        EXPECT_EQ(made, QStringList { "POST /api/agent/guidance/inbox/src-e/actions" });
        const QList<RecordedRequest> sent = backend.requests(answer).mid(answersBefore);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(sent.last().body).object().value("user_response"),
            QStringLiteral("Move it to Monday"));
        for (VorixSheet* sheet : openSheets())
            sheet->close();
        gate.setOpen(true);
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gate.setOpen(false);
    }
}

// A control of a row reached by the keyboard: a refresh brings a new item first, moving the row,
// and the keys that follow press that row's control, so the write is for the item the user was
// on.
TEST_F(KeysDuringReorder, KeysOnARowsControlActForItsItemAfterARefreshMovedIt)
{
    struct Case
    {
        const char* name;
        AppRoute route;
        // The backend's list with a new item first.
        std::function<void()> reorder;
        // The control of the item's row that gets the keyboard, once the pane is shown.
        std::function<QWidget*(ModulesPane*)> control;
        // The keys the user types after the refresh.
        QList<Qt::Key> keys;
        QString write;
    };
    const QList<Case> cases = {
        { "working-memory card", AppRoute::workingMemory(WorkingMemoryTab::all),
            [this] {
                backend.route("GET", "/api/agent/working-memory", BackendReply::json(R"({"items":[
                    {"id":"t0","content":"Book the venue","kind":"task",
                     "pinned_at":"2026-01-02T00:00:00Z",
                     "metadata":{"type":"task","title":"Book the venue","status":"active"}},
                    {"id":"t1","content":"Ship the notes","kind":"task",
                     "pinned_at":"2026-01-01T00:00:00Z",
                     "metadata":{"type":"task","title":"Ship the notes","status":"active",
                      "subtasks":[{"id":"a","title":"Draft","status":"active"}]}}]})"));
            },
            [](ModulesPane* pane) -> QWidget* {
                auto* card = rowWhere<WorkingMemoryCard>(pane,
                    [](WorkingMemoryCard* c) { return c->item().id == QStringLiteral("t1"); });
                return card ? card->findChild<QWidget*>(QStringLiteral("workingMemoryStatus"))
                            : nullptr;
            },
            { Qt::Key_Space }, "/t1" },
        { "cron job", AppRoute::dashboard(),
            [this] {
                backend.route("GET", "/api/cron/jobs", BackendReply::json(R"({"items":[
                    {"job_id":"j0","name":"Backup","prompt":"Back up","enabled":true,
                     "interval_seconds":600},
                    {"job_id":"j1","name":"Digest","prompt":"Summarise","enabled":true,
                     "interval_seconds":3600}]})"));
            },
            [](ModulesPane* pane) -> QWidget* {
                auto* row = pane->findChild<CronJobRow*>(QStringLiteral("cronRow:j1"));
                return row ? row->menuButton() : nullptr;
            },
            // The menu opens from the keyboard on its first item, "Run now".
            { Qt::Key_Space, Qt::Key_Return }, "POST /api/cron/jobs/j1/run" },
        { "skill", AppRoute::toolkit(ToolkitTab::skills),
            [this] {
                backend.route("GET", "/api/agent/skills", BackendReply::json(R"({"skills":[
                    {"name":"Budget","description":"Money","instructions":"Add it up.",
                     "enabled":true,"priority":2},
                    {"name":"Travel planner","description":"Trips",
                     "instructions":"Compare three options.","enabled":true,"priority":1}]})"));
            },
            [](ModulesPane* pane) -> QWidget* {
                auto* row = rowWhere<SkillRow>(pane, [](SkillRow* r) {
                    return r->skill().name == QStringLiteral("Travel planner");
                });
                if (!row)
                    return nullptr;
                // Opened to reach its switch.
                row->findChild<QAbstractButton*>(QStringLiteral("skill-row-toggle-Travel planner"))
                    ->click();
                QCoreApplication::processEvents();
                return row->findChild<VorixSwitch*>();
            },
            { Qt::Key_Space }, "Travel%20planner" },
        { "MCP server", AppRoute::toolkit(ToolkitTab::mcp),
            [this] {
                backend.route("GET", "/api/tool-providers/mcp/servers", BackendReply::json(R"({
                    "servers":[{"server_id":"agenda","display_name":"agenda","transport":"stdio",
                    "command_or_url":"/usr/bin/agenda","enabled":true,
                    "live_state":{"state":"connected","tool_count":1}},
                    {"server_id":"files","display_name":"files","transport":"stdio",
                    "command_or_url":"/usr/bin/files","enabled":true,
                    "live_state":{"state":"connected","tool_count":3}}]})"));
            },
            [](ModulesPane* pane) -> QWidget* {
                auto* row = rowWhere<ToolProvidersServerRow>(pane, [](ToolProvidersServerRow* r) {
                    return r->config().serverID == QStringLiteral("files");
                });
                return row ? row->findChild<QWidget*>(QStringLiteral("rowActions")) : nullptr;
            },
            // The menu opens from the keyboard on its first item; the next one is "Delete".
            { Qt::Key_Space, Qt::Key_Down, Qt::Key_Return },
            "DELETE /api/tool-providers/mcp/servers/files" },
        { "vault credential", AppRoute::vault(),
            [this] {
                backend.route("GET", "/api/vault/credentials", BackendReply::json(R"([
                    {"id":"c0","service":"gitlab.com","username":"ops"},
                    {"id":"c1","service":"github.com","username":"dev"}])"));
            },
            [](ModulesPane* pane) -> QWidget* {
                for (QWidget* revoke : pane->findChildren<QWidget*>(QStringLiteral("revokeButton")))
                    if (revoke->property("credentialID") == QStringLiteral("c1"))
                        return revoke;
                return nullptr;
            },
            // The question opens with the keyboard on Cancel; Tab reaches Confirm.
            { Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space }, "DELETE /api/vault/credentials/c1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = controller();
        auto pane = paneFor(panel.get(), c.route);
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        shown(pane.get());
        QPointer<QWidget> control = c.control(pane.get());
        ASSERT_TRUE(control);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control.data());
        const QString name = control->objectName();
        const int writesBefore = writes();
        const int placeBefore = control->mapTo(pane.get(), QPoint(0, 0)).y();

        c.reorder();
        refreshed(panel.get(), pane.get());
        QCoro::waitFor(toolProviders->refresh());
        QCoro::waitFor(vault->refresh());
        shown(pane.get());
        EXPECT_EQ(writes(), writesBefore) << "the refresh itself wrote";
        // The keyboard moved with its row (in the same control, or the one that replaced it).
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && pane->isAncestorOf(focused));
        EXPECT_EQ(focused->objectName(), name);
        EXPECT_GT(focused->mapTo(pane.get(), QPoint(0, 0)).y(), placeBefore)
            << "the keyboard did not move with its row";
        for (const Qt::Key key : c.keys)
            pressInActive(pane.get(), key);
        ASSERT_TRUE(heldEventually([&] { return writes() > writesBefore; }));
        QCoreApplication::processEvents();
        const QStringList made = writeTargets().mid(writesBefore);
        ASSERT_EQ(made.size(), 1) << made.join(", ").toStdString();
        EXPECT_TRUE(made.first().contains(c.write))
            << made.first().toStdString() << " is not for the item the keys were on";
        ControlWalk::closeMenus();
        gate.setOpen(true);
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gate.setOpen(false);
    }
}
