#include "Core/RightPanel/AttentionReplies.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "ModulesOverBackend.h"
#include "support/AccessibleEventLog.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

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

    // The feed lists `items` but `gone` from the next read on (the item was answered elsewhere,
    // withdrawn or expired).
    void feedWithout(QStringList items, const QString& gone)
    {
        items.removeAll(gone);
        backend.route("GET", "/api/attention/feed", BackendReply::json(feed(items)));
    }

    // A right panel and the pane it feeds.
    struct Dashboard
    {
        std::unique_ptr<RightPanelController> panel;
        std::unique_ptr<ModulesPane> pane;
    };
    // The dashboard over a feed of the items `ids`, in the active window.
    Dashboard dashboardOver(const QStringList& ids)
    {
        backend.route("GET", "/api/attention/feed", BackendReply::json(feed(ids)));
        Dashboard shown { controller(), nullptr };
        shown.pane = paneFor(shown.panel.get(), AppRoute::dashboard());
        shown.pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown.pane.get()));
        modulesOverBackend::shown(shown.pane.get());
        return shown;
    }
    // Ends a case: what it opened closes, and the next case's writes to the same item go out
    // once this one's have ended.
    void close(Dashboard& shown)
    {
        ControlWalk::closeMenus();
        for (VorixSheet* sheet : openSheets())
            sheet->close();
        gate.setOpen(true);
        shown.pane.reset();
        shown.panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(heldEventually([&] { return gate.held() == 0; }));
        gate.setOpen(false);
    }

    // The items "a" to "g" on the dashboard, their attention list open there or in the inbox,
    // and the row of item "c" in it.
    struct RowInList;
    RowInList rowOfCIn(bool inInbox);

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
        Dashboard dashboard = dashboardOver(before);
        auto& panel = dashboard.panel;
        auto& pane = dashboard.pane;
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
        close(dashboard);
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
        Dashboard opened { controller(), nullptr };
        auto& panel = opened.panel;
        auto& pane = opened.pane;
        pane = paneFor(panel.get(), c.route);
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
        close(opened);
    }
}

namespace keysDuringReorder {

// The attention list the user types in: the dashboard, or the inbox opened from its "Show all"
// from the keyboard; the window that has the keyboard and the place its rows leave the keyboard
// on.
struct AttentionList
{
    QWidget* window = nullptr;
    QWidget* place = nullptr;
};

AttentionList openAttentionList(ModulesPane* pane, bool inInbox)
{
    auto* dashboard = pane->findChild<DashboardPanel*>();
    if (!dashboard)
        return {};
    if (!inInbox)
        return { pane, pane->findChild<QWidget*>(QStringLiteral("attentionCard")) };
    if (!dashboard->showAllButton())
        return {};
    dashboard->showAllButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    auto* inbox = pane->findChild<AttentionInboxSheet*>();
    if (!inbox || !QTest::qWaitForWindowExposed(inbox))
        return {};
    return { inbox, inbox->findChild<QWidget*>(QStringLiteral("attentionInboxScroll")) };
}

// What a screen reader reads out by itself among `events`, as one text.
QString heard(const QList<VorixTest::AccessibleEventLog::Event>& events)
{
    return VorixTest::AccessibleEventLog::announcements(events).join(u' ');
}

// What has the keyboard, for a failure's message.
std::string whatHas(const QWidget* focused)
{
    return focused ? std::string(focused->metaObject()->className()) + " "
            + focused->objectName().toStdString()
                   : std::string("nothing");
}

// The item's row in `list`, shown.
AttentionRow* attentionRowOf(QWidget* list, const QString& feedId)
{
    for (AttentionRow* row : list->findChildren<AttentionRow*>()) {
        if (row->isVisible() && row->item().feedId == feedId)
            return row;
    }
    return nullptr;
}

// Opens the item of `row` in full from the keyboard (its title, then Space); the sheet, active.
AttentionDetailSheet* openInFull(QWidget* window, AttentionRow* row)
{
    auto* header = row->findChildren<QAbstractButton*>().value(0);
    if (!header)
        return nullptr;
    header->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    AttentionDetailSheet* sheet = row->detailSheet();
    if (!sheet)
        return nullptr;
    sheet->activateWindow();
    return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
}

// The window behind a sheet that closed is made active again, as the window manager does.
void activeAgain(QWidget* window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QCoreApplication::processEvents();
}

// The texts `window` shows, one a line.
QString shownTexts(QWidget* window)
{
    QString texts;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible())
            texts += label->text() + u'\n';
    }
    return texts;
}

struct KeysDuringReorder::RowInList
{
    QStringList items;
    Dashboard dashboard;
    AttentionList list;
    AttentionRow* row = nullptr;
    // Whether the list opened and shows the row.
    bool ready() const { return list.window && list.place && row; }
};

KeysDuringReorder::RowInList KeysDuringReorder::rowOfCIn(bool inInbox)
{
    RowInList listed;
    listed.items = QStringList { "a", "b", "c", "d", "e", "f", "g" };
    listed.dashboard = dashboardOver(listed.items);
    listed.list = openAttentionList(listed.dashboard.pane.get(), inInbox);
    if (listed.list.window)
        listed.row = attentionRowOf(listed.list.window, QStringLiteral("c"));
    return listed;
}

} // namespace keysDuringReorder

// An item leaves the feed (answered on another device, withdrawn, expired) while its reply is
// typed: the keyboard rests on the list, which acts on no key, so the rest of the reply, Space
// and Return press nothing and write nothing; the list says that the item is no longer waiting
// and shows what was typed, and a screen reader hears both.
TEST_F(KeysDuringReorder, AReplyWhoseItemLeavesTheFeedPressesNothingAndKeepsWhatWasTyped)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        RowInList listed = rowOfCIn(inInbox);
        ASSERT_TRUE(listed.ready());
        auto& [before, dashboard, list, row] = listed;
        auto& panel = dashboard.panel;
        auto& pane = dashboard.pane;
        const QList<VorixSheet*> sheetsBefore = openSheets();
        row->findChild<QLineEdit*>()->setFocus(Qt::MouseFocusReason);
        const int writesBefore = writes();
        typeText(list.window, QStringLiteral("Move it to "));

        VorixTest::AccessibleEventLog log;
        QStringList after = before;
        after.removeAll(QStringLiteral("c"));
        backend.route("GET", "/api/attention/feed", BackendReply::json(feed(after)));
        refreshed(panel.get(), pane.get());
        typeText(list.window, QStringLiteral("Monday"));
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter })
            press(list.window, key);
        QCoreApplication::processEvents();

        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, list.place) << (focused ? focused->metaObject()->className() : "none");
        EXPECT_EQ(writes(), writesBefore) << writeTargets().join(", ").toStdString();
        EXPECT_EQ(openSheets(), sheetsBefore) << "a key opened a sheet";
        EXPECT_TRUE(menusShown().isEmpty()) << "a key opened a menu";
        // What the list says, and what a screen reader hears.
        QString shownText;
        for (QLabel* label : list.window->findChildren<QLabel*>()) {
            if (label->isVisible())
                shownText += label->text() + u'\n';
        }
        EXPECT_TRUE(shownText.contains(QStringLiteral("“Question c” is no longer waiting.")))
            << shownText.toStdString();
        EXPECT_TRUE(shownText.contains(QStringLiteral("Move it to"))) << shownText.toStdString();
        const QString told = heard(log.take());
        EXPECT_TRUE(told.contains(QStringLiteral("“Question c” is no longer waiting.")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Move it to"))) << told.toStdString();
        VorixTest::saveScreenshot(list.window,
            inInbox ? QStringLiteral("attention-left-inbox")
                    : QStringLiteral("attention-left-dashboard"));
        // Tab goes on from the list into its rows.
        press(list.window, Qt::Key_Tab);
        EXPECT_TRUE(
            QApplication::focusWidget() && list.place->isAncestorOf(QApplication::focusWidget()));

        close(dashboard);
    }
}

// A reply sent while its answer is held at the backend: the item leaves the list at once, but
// its row stays with the keyboard in its reply line, busy, so the keys typed meanwhile write
// nothing more. Refused, the reply is back in the line with the keyboard; taken, the row goes
// and the keyboard rests on the list, never on a control after it (a heartbeat pulse).
TEST_F(KeysDuringReorder, TheKeyboardStaysInTheReplysRowWhileItsAnswerIsOnItsWay)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        const QStringList before { "a", "b", "c", "d", "e", "f" };
        Dashboard dashboard = dashboardOver(before);
        auto& panel = dashboard.panel;
        auto& pane = dashboard.pane;
        const AttentionList list = openAttentionList(pane.get(), inInbox);
        ASSERT_TRUE(list.window && list.place);
        const auto rowOfB = [&] {
            return rowWhere<AttentionRow>(list.window,
                [](AttentionRow* r) { return r->item().feedId == QStringLiteral("b"); });
        };
        ASSERT_TRUE(rowOfB());
        const QPointer<QLineEdit> reply = rowOfB()->findChild<QLineEdit*>();
        reply->setFocus(Qt::MouseFocusReason);
        const int writesBefore = writes();
        typeText(list.window, QStringLiteral("Yes"));
        press(list.window, Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; }));
        shown(pane.get());
        EXPECT_EQ(QApplication::focusWidget(), reply.data());
        ASSERT_TRUE(reply && reply->isVisible()) << "the row left while its answer was held";
        typeText(list.window, QStringLiteral("no"));
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter })
            press(list.window, key);
        EXPECT_EQ(QApplication::focusWidget(), reply.data());
        EXPECT_EQ(reply->text(), QString()) << "typed into a reply on its way";

        // Refused: the reply is back where it was typed, with the keyboard.
        gate.setOpen(true, 400);
        ASSERT_TRUE(heldEventually(
            [&] { return gate.held() == 0 && !panel->attentionReplies()->isAnswering("b"); }));
        shown(pane.get());
        EXPECT_EQ(writes() - writesBefore, 1) << writeTargets().join(", ").toStdString();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->text(), QStringLiteral("Yes"));
        EXPECT_EQ(QApplication::focusWidget(), reply.data());

        // Sent again and taken: the row goes and the keyboard rests on the list, with nothing
        // said about an item the user has just answered.
        VorixTest::AccessibleEventLog log;
        QStringList after = before;
        after.removeAll(QStringLiteral("b"));
        backend.route("GET", "/api/attention/feed", BackendReply::json(feed(after)));
        gate.setOpen(true);
        press(list.window, Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return !panel->attentionReplies()->isAnswering("b"); }));
        shown(pane.get());
        EXPECT_EQ(writes() - writesBefore, 2) << writeTargets().join(", ").toStdString();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, list.place) << (focused ? focused->metaObject()->className() : "none");
        EXPECT_FALSE(rowOfB());
        EXPECT_FALSE(shownTexts(list.window).contains(QStringLiteral("no longer waiting")))
            << shownTexts(list.window).toStdString();
        EXPECT_FALSE(heard(log.take()).contains(QStringLiteral("no longer waiting")));

        close(dashboard);
    }
}

// One reply per item: what is typed in an item's row on the dashboard shows in its row in the
// inbox and the other way round; a reply refused comes back once, in both; and what is sent,
// while a refresh reorders the inbox under the typing, is exactly what the line showed.
TEST_F(KeysDuringReorder, AnItemHasOneReplyInEveryRowThatShowsIt)
{
    const QStringList before { "a", "b", "c", "d", "e", "f" };
    Dashboard dashboard = dashboardOver(before);
    auto& panel = dashboard.panel;
    auto& pane = dashboard.pane;
    const auto replyOf = [](QWidget* in) -> QLineEdit* {
        AttentionRow* row = rowWhere<AttentionRow>(
            in, [](AttentionRow* r) { return r->item().feedId == QStringLiteral("c"); });
        return row ? row->findChild<QLineEdit*>() : nullptr;
    };
    QLineEdit* onDashboard = replyOf(pane.get());
    ASSERT_TRUE(onDashboard);
    onDashboard->setFocus(Qt::MouseFocusReason);
    typeText(pane.get(), QStringLiteral("Half a"));

    const AttentionList inbox = openAttentionList(pane.get(), true);
    ASSERT_TRUE(inbox.window);
    QLineEdit* inInbox = replyOf(inbox.window);
    ASSERT_TRUE(inInbox);
    EXPECT_EQ(inInbox->text(), QStringLiteral("Half a"));
    inInbox->setFocus(Qt::MouseFocusReason);
    inInbox->end(false);
    typeText(inbox.window, QStringLiteral(" reply"));
    EXPECT_EQ(onDashboard->text(), QStringLiteral("Half a reply"));

    // Refused: the reply comes back once, in both rows.
    const QByteArray answer = "/api/agent/guidance/inbox/src-c/actions";
    press(inbox.window, Qt::Key_Return);
    ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; }));
    EXPECT_EQ(panel->attentionReplies()->draft("c"), QString());
    gate.setOpen(true, 400);
    ASSERT_TRUE(heldEventually([&] { return !panel->attentionReplies()->isAnswering("c"); }));
    shown(pane.get());
    inInbox = replyOf(inbox.window);
    onDashboard = replyOf(pane.get());
    ASSERT_TRUE(inInbox && onDashboard);
    EXPECT_EQ(inInbox->text(), QStringLiteral("Half a reply"));
    EXPECT_EQ(onDashboard->text(), QStringLiteral("Half a reply"));

    // Typed on while a refresh brings new items first and reorders the inbox: what goes out is
    // what the line shows.
    gate.setOpen(false);
    inInbox->setFocus(Qt::MouseFocusReason);
    inInbox->end(false);
    typeText(inbox.window, QStringLiteral(", typed while new"));
    backend.route("GET", "/api/attention/feed",
        BackendReply::json(feed(QStringList { "n1", "n2" } + before)));
    refreshed(panel.get(), pane.get());
    typeText(inbox.window, QStringLiteral(" items come first"));
    QLineEdit* typedIn = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(typedIn);
    const QString shownNow = typedIn->text();
    EXPECT_EQ(shownNow, QStringLiteral("Half a reply, typed while new items come first"));
    EXPECT_EQ(replyOf(pane.get()) ? replyOf(pane.get())->text() : QString(), shownNow);
    const qsizetype sentBefore = backend.requests(answer).size();
    press(inbox.window, Qt::Key_Return);
    ASSERT_TRUE(heldEventually([&] { return backend.requests(answer).size() > sentBefore; }));
    EXPECT_EQ(QJsonDocument::fromJson(backend.requests(answer).last().body)
                  .object()
                  .value("user_response")
                  .toString(),
        shownNow);
    close(dashboard);
}

// An item open in full leaves the feed while a reply to it is typed there: the sheet closes, the
// keyboard rests on the list it was opened from (which acts on no key), so the rest of the reply,
// Space and Return press nothing and write nothing; the list says that the item is no longer
// waiting and shows what was typed, which was the item's one draft (its row showed it too).
TEST_F(
    KeysDuringReorder, AnItemInFullThatLeavesTheFeedLeavesTheKeyboardOnItsListAndSaysWhatWasTyped)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        RowInList listed = rowOfCIn(inInbox);
        ASSERT_TRUE(listed.ready());
        auto& [before, dashboard, list, row] = listed;
        const QList<VorixSheet*> sheetsBefore = openSheets();
        const QPointer<AttentionDetailSheet> sheet = openInFull(list.window, row);
        ASSERT_TRUE(sheet);
        auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("attentionDetailEditor"));
        ASSERT_TRUE(editor && editor->isVisible());
        editor->setFocus(Qt::TabFocusReason);
        const int writesBefore = writes();
        typeText(sheet, QStringLiteral("Move it to "));
        EXPECT_EQ(row->inlineReply(), QStringLiteral("Move it to ")) << "not the item's draft";

        VorixTest::AccessibleEventLog log;
        feedWithout(before, QStringLiteral("c"));
        refreshed(dashboard.panel.get(), dashboard.pane.get());
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet stays for an item that left";
        activeAgain(list.window);
        typeText(list.window, QStringLiteral("Monday"));
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Return, Qt::Key_Enter })
            press(list.window, key);

        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, list.place) << whatHas(focused);
        EXPECT_EQ(writes(), writesBefore) << writeTargets().join(", ").toStdString();
        EXPECT_EQ(openSheets(), sheetsBefore) << "a key opened a sheet";
        EXPECT_TRUE(menusShown().isEmpty()) << "a key opened a menu";
        const QString shownText = shownTexts(list.window);
        EXPECT_TRUE(shownText.contains(QStringLiteral("“Question c” is no longer waiting.")))
            << shownText.toStdString();
        EXPECT_TRUE(shownText.contains(QStringLiteral("Move it to"))) << shownText.toStdString();
        const QString told = heard(log.take());
        EXPECT_TRUE(told.contains(QStringLiteral("“Question c” is no longer waiting.")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Move it to"))) << told.toStdString();
        close(dashboard);
    }
}

// While the answer a row sent is held at the backend, the item opened in full says that it is
// being answered: its answers are busy and its reply takes no typing, so keys there send nothing
// more and close nothing. Refused, the reply comes back into the sheet, live again.
TEST_F(KeysDuringReorder, AnItemInFullWhileItsRowsAnswerIsOnItsWayIsBusyAndKeepsItsReply)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        Dashboard dashboard = dashboardOver({ "a", "b", "c", "d", "e", "f" });
        const AttentionList list = openAttentionList(dashboard.pane.get(), inInbox);
        ASSERT_TRUE(list.window);
        AttentionRow* row = attentionRowOf(list.window, QStringLiteral("b"));
        ASSERT_TRUE(row);
        row->findChild<QLineEdit*>()->setFocus(Qt::MouseFocusReason);
        const int writesBefore = writes();
        typeText(list.window, QStringLiteral("Yes"));
        press(list.window, Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; }));
        shown(dashboard.pane.get());

        const QPointer<AttentionDetailSheet> sheet = openInFull(list.window, row);
        ASSERT_TRUE(sheet);
        const QPointer<QWidget> answering
            = sheet->findChild<QWidget*>(QStringLiteral("attentionDetailAnswering"));
        ASSERT_TRUE(answering);
        EXPECT_TRUE(answering->isVisible());
        EXPECT_TRUE(shownTexts(sheet).contains(QStringLiteral("Your answer is on its way")));
        const QPointer<QAbstractButton> send
            = sheet->findChild<QAbstractButton*>(QStringLiteral("attentionDetailSendReply"));
        ASSERT_TRUE(send);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(send)->state().busy);
        if (!inInbox)
            VorixTest::saveScreenshot(sheet, QStringLiteral("attention-detail-answering"));
        const QPointer<QPlainTextEdit> editor
            = sheet->findChild<QPlainTextEdit*>(QStringLiteral("attentionDetailEditor"));
        ASSERT_TRUE(editor);
        editor->setFocus(Qt::TabFocusReason);
        typeText(sheet, QStringLiteral("Also"));
        send->setFocus(Qt::TabFocusReason);
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
            if (sheet)
                press(sheet, key);
        }
        if (send)
            send->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(sheet && sheet->isVisible()) << "the sheet closed as if it had sent";
        EXPECT_EQ(writes() - writesBefore, 1) << writeTargets().join(", ").toStdString();
        EXPECT_EQ(QApplication::focusWidget(), send.data());

        // Refused: the reply is back in the sheet, which takes answers again.
        gate.setOpen(true, 400);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !dashboard.panel->attentionReplies()->isAnswering("b");
        }));
        shown(dashboard.pane.get());
        ASSERT_TRUE(sheet && sheet->isVisible() && editor && send && answering);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("Yes"));
        EXPECT_FALSE(answering->isVisible());
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(send)->state().busy);
        close(dashboard);
    }
}

// A row's menu is open when its item leaves: the menu goes with the row and the keyboard rests on
// the list, so the keys meant for the menu press nothing.
TEST_F(KeysDuringReorder, ARowsMenuOpenWhenItsItemLeavesLeavesTheKeyboardOnItsList)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        RowInList listed = rowOfCIn(inInbox);
        ASSERT_TRUE(listed.ready());
        auto& [before, dashboard, list, row] = listed;
        const QList<VorixSheet*> sheetsBefore = openSheets();
        auto* more = row->findChild<VorixIconButton*>();
        ASSERT_TRUE(more);
        more->setFocus(Qt::TabFocusReason);
        press(list.window, Qt::Key_Space);
        ASSERT_FALSE(menusShown().isEmpty()) << "the row's menu did not open";
        const int writesBefore = writes();

        // The keys come as the list shows the change, before the event loop deletes the rows
        // that left.
        feedWithout(before, QStringLiteral("c"));
        QCoro::waitFor(dashboard.panel->refresh(true));
        shown(dashboard.pane.get());
        EXPECT_TRUE(menusShown().isEmpty()) << "the menu of a row that left is open";
        for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Return, Qt::Key_Space, Qt::Key_Return })
            press(list.window, key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, list.place) << whatHas(focused);
        EXPECT_EQ(writes(), writesBefore) << writeTargets().join(", ").toStdString();
        EXPECT_EQ(openSheets(), sheetsBefore) << "a key opened a sheet";
        close(dashboard);
    }
}

// The inbox closes after the dashboard rebuilt the "Show all" that opened it (the count changed):
// the keyboard goes to the "Show all" built in its place, or, once the list no longer asks for
// one, rests on the attention card; never on a control elsewhere.
TEST_F(KeysDuringReorder, TheInboxGivesTheKeyboardToTheShowAllThatReplacedItsOpenerOrToTheCard)
{
    for (const bool stillMany : { true, false }) {
        SCOPED_TRACE(stillMany ? "eight items" : "three items");
        const QStringList before { "a", "b", "c", "d", "e", "f", "g" };
        Dashboard dashboard = dashboardOver(before);
        const AttentionList inbox = openAttentionList(dashboard.pane.get(), true);
        ASSERT_TRUE(inbox.window);
        auto* panel = dashboard.pane->findChild<DashboardPanel*>();
        ASSERT_TRUE(panel);
        const QPointer<QWidget> opener = panel->showAllButton();
        const QStringList after
            = stillMany ? QStringList { "n" } + before : QStringList { "a", "b", "c" };
        backend.route("GET", "/api/attention/feed", BackendReply::json(feed(after)));
        refreshed(dashboard.panel.get(), dashboard.pane.get());
        EXPECT_TRUE(!opener || !opener->isVisible()) << "the opener was not rebuilt";

        press(inbox.window, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(openSheets().isEmpty());
        activeAgain(dashboard.pane.get());
        QWidget* focused = QApplication::focusWidget();
        QWidget* wanted = stillMany
            ? static_cast<QWidget*>(panel->showAllButton())
            : dashboard.pane->findChild<QWidget*>(QStringLiteral("attentionCard"));
        ASSERT_TRUE(wanted);
        EXPECT_EQ(focused, wanted) << whatHas(focused);
        close(dashboard);
    }
}

// A reply sent from the item in full: the sheet closes, the backend takes the answer and the item
// leaves; the keyboard, given back to the row's title as the sheet closed, rests on the list once
// the row went (never on the window's first control), with nothing said about an item the user
// has just answered, and the keys typed next press nothing.
TEST_F(KeysDuringReorder, AReplySentFromTheItemInFullLeavesTheKeyboardOnItsListOnceTheRowWent)
{
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        RowInList listed = rowOfCIn(inInbox);
        ASSERT_TRUE(listed.ready());
        auto& [before, dashboard, list, row] = listed;
        const QPointer<AttentionDetailSheet> sheet = openInFull(list.window, row);
        ASSERT_TRUE(sheet);
        auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("attentionDetailEditor"));
        auto* send = sheet->findChild<QAbstractButton*>(QStringLiteral("attentionDetailSendReply"));
        ASSERT_TRUE(editor && send);
        editor->setFocus(Qt::TabFocusReason);
        typeText(sheet, QStringLiteral("Done"));
        feedWithout(before, QStringLiteral("c"));
        gate.setOpen(true);
        const int writesBefore = writes();
        VorixTest::AccessibleEventLog log;
        send->setFocus(Qt::TabFocusReason);
        press(sheet, Qt::Key_Space);
        EXPECT_TRUE(!sheet || !sheet->isVisible());
        ASSERT_TRUE(
            heldEventually([&] { return !dashboard.panel->attentionReplies()->isAnswering("c"); }));
        shown(dashboard.pane.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(attentionRowOf(list.window, QStringLiteral("c")));
        activeAgain(list.window);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, list.place) << whatHas(focused);
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter })
            press(list.window, key);
        EXPECT_EQ(writes() - writesBefore, 1) << writeTargets().join(", ").toStdString();
        EXPECT_FALSE(heard(log.take()).contains(QStringLiteral("no longer waiting")));
        close(dashboard);
    }
}
