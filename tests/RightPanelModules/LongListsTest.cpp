#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/FeedbackHistoryRow.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/Vault/VaultAuditView.h"
#include "ModulesOverBackend.h"
#include "support/Screenshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractButton>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

// A list of ten thousand items, read from the loopback backend and shown by the right panel's
// real views, builds only what can be seen: every list (cron jobs, the items needing attention,
// feedback history and heartbeat tasks on the dashboard, the attention inbox, working-memory
// tasks, tools, skills, MCP servers, vault credentials and the
// vault's audit, the plans and credit packs of the usage view) shows its first screen with a
// bounded number of rows built, scrolled to its end it shows the last item, Tab walks from row to
// row past the first screen (rows of text only stand in reading order), and a refresh that
// changes one item rebuilds that row only, the others' widgets and the keyboard staying where
// they were. After every step of a run of refreshes (items removed, added, moved, changed)
// the rows shown are those a view built afresh from the same answer shows.

namespace longLists {

using namespace modulesOverBackend;

// Far more rows than any screen shows, however tall.
constexpr int tenThousand = 10000;
// The rows a tall pane may build: a screenful and the margins around it.
constexpr int rowsBuiltAtMost = 150;

// One list as the backend serves it and the views show it.
struct ListCase
{
    const char* name;
    AppRoute route;
    const char* path;
    // The answer for the items named by `titles`, each with its own id.
    std::function<QByteArray(const QStringList& ids, const QStringList& titles)> answer;
    // The rows of this list built under `root` (the pane, or what `reach` opened).
    std::function<QList<QWidget*>(QWidget* root)> rows;
    // What the user does to see the list once the route shows (a tab, a sheet); what holds the
    // list. Unset: the pane itself.
    std::function<QWidget*(ModulesPane* pane)> reach = {};
    // What the user does to read the list again, beside the panel's own refresh.
    std::function<void(QWidget* root)> reload = {};
    // How many items a preview of the list shows at most (its end is shown elsewhere); 0: all.
    int preview = 0;
};

template <typename Row> QList<QWidget*> rowsOfType(QWidget* pane)
{
    QList<QWidget*> rows;
    for (Row* row : pane->findChildren<Row*>()) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

QList<QWidget*> rowsNamed(QWidget* root, const QString& name)
{
    QList<QWidget*> rows;
    for (QWidget* row : root->findChildren<QWidget*>(name)) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// The dashboard's feedback card turned to the history the user sent, once it has loaded.
QWidget* feedbackHistory(ModulesPane* pane)
{
    auto* tabs = pane->findChild<VorixSegmentedSelector*>(QStringLiteral("feedbackTabs"));
    if (!tabs)
        return nullptr;
    QTest::mouseClick(tabs->segments().last(), Qt::LeftButton);
    auto* history = pane->findChild<QWidget*>(QStringLiteral("feedbackHistory"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return history && history->isVisible()
            && !history->findChildren<FeedbackHistoryRow*>().isEmpty()
            && history->findChild<QWidget*>(QStringLiteral("feedbackRefresh"));
    }));
    return pane;
}

// The feedback history read again by its refresh link, once the rows are back.
void reloadFeedbackHistory(QWidget* root)
{
    auto* refresh = root->findChild<QAbstractButton*>(QStringLiteral("feedbackRefresh"));
    ASSERT_TRUE(refresh);
    refresh->click();
    // The link gives way to the loading line while the list reloads, and comes back after.
    const auto link
        = [root] { return root->findChild<QWidget*>(QStringLiteral("feedbackRefresh")); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link() != nullptr; }));
}

// The vault's audit sheet, opened by its button.
QWidget* vaultAudit(ModulesPane* pane)
{
    auto* open = pane->findChild<QAbstractButton*>(QStringLiteral("auditButton"));
    if (!open)
        return nullptr;
    open->click();
    auto* sheet = pane->findChild<VaultAuditView*>();
    if (!sheet)
        return nullptr;
    sheet->resize(sheet->width(), 900);
    sheet->activateWindow();
    (void)QTest::qWaitForWindowActive(sheet);
    return sheet;
}

// The attention feed: items from the first answer come from one source, items added later from
// another, so a run of refreshes moves rows between groups.
QByteArray attentionFeed(const QStringList& ids, const QStringList& titles)
{
    QJsonArray items;
    for (qsizetype i = 0; i < ids.size(); ++i)
        items.append(QJsonObject { { "feed_id", ids[i] }, { "source_id", ids[i] },
            { "source_kind", ids[i].startsWith(QLatin1String("new")) ? "guidance" : "memory" },
            { "title", titles[i] }, { "interaction_type", "confirm" } });
    return json({ { "items", items }, { "pending_count", ids.size() } });
}

// The attention inbox the dashboard's "Show all" opens.
QWidget* openInbox(ModulesPane* pane)
{
    auto* dashboard = pane->findChild<DashboardPanel*>();
    if (!dashboard || !dashboard->showAllButton())
        return nullptr;
    dashboard->showAllButton()->click();
    for (auto* inbox : pane->findChildren<AttentionInboxSheet*>()) {
        if (inbox->isVisible()) {
            inbox->activateWindow();
            (void)QTest::qWaitForWindowActive(inbox);
            return inbox;
        }
    }
    return nullptr;
}

QList<ListCase> listCases()
{
    return {
        { "cron jobs", AppRoute::dashboard(), "/api/cron/jobs",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray items;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    items.append(QJsonObject { { "job_id", ids[i] }, { "name", titles[i] },
                        { "prompt", "Summarise" }, { "enabled", true },
                        { "interval_seconds", 3600 } });
                return json({ { "items", items } });
            },
            rowsOfType<CronJobRow> },
        { "working-memory tasks", AppRoute::workingMemory(WorkingMemoryTab::all),
            "/api/agent/working-memory",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray items;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    items.append(QJsonObject { { "id", ids[i] }, { "content", titles[i] },
                        { "kind", "task" }, { "pinned_at", "2026-01-01T00:00:00Z" },
                        { "metadata",
                            QJsonObject { { "type", "task" }, { "title", titles[i] },
                                { "status", "active" } } } });
                return json({ { "items", items } });
            },
            rowsOfType<WorkingMemoryCard> },
        { "skills", AppRoute::toolkit(ToolkitTab::skills), "/api/agent/skills",
            [](const QStringList&, const QStringList& titles) {
                QJsonArray skills;
                for (const QString& title : titles)
                    skills.append(QJsonObject { { "name", title }, { "description", "Trips" },
                        { "instructions", "Compare options." }, { "enabled", true },
                        { "priority", 1 } });
                return json({ { "skills", skills } });
            },
            rowsOfType<SkillRow> },
        { "MCP servers", AppRoute::toolkit(ToolkitTab::mcp), "/api/tool-providers/mcp/servers",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray servers;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    servers.append(QJsonObject { { "server_id", ids[i] },
                        { "display_name", titles[i] }, { "transport", "stdio" },
                        { "command_or_url", "/usr/bin/files" }, { "enabled", true },
                        { "live_state",
                            QJsonObject { { "state", "connected" }, { "tool_count", 3 } } } });
                return json({ { "servers", servers } });
            },
            rowsOfType<ToolProvidersServerRow> },
        { "vault credentials", AppRoute::vault(), "/api/vault/credentials",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray credentials;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    credentials.append(QJsonObject {
                        { "id", ids[i] }, { "service", titles[i] }, { "username", "dev" } });
                return QJsonDocument(credentials).toJson();
            },
            [](QWidget* pane) { return rowsNamed(pane, QStringLiteral("credentialRow")); } },
        { "vault audit", AppRoute::vault(), "/api/vault/audit/me",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray items;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    items.append(QJsonObject {
                        { "id", ids[i] }, { "action", titles[i] }, { "resource_id", "cred-gh" } });
                return json({ { "items", items } });
            },
            [](QWidget* root) { return rowsNamed(root, QStringLiteral("auditRow")); }, vaultAudit },
        { "feedback history", AppRoute::dashboard(), "/api/feedback",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray items;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    items.append(QJsonObject { { "id", ids[i] }, { "content", titles[i] },
                        { "status", "open" }, { "created_at", "2026-01-01T09:00:00Z" } });
                return json({ { "items", items } });
            },
            rowsOfType<FeedbackHistoryRow>, feedbackHistory, reloadFeedbackHistory },
        { "heartbeat tasks", AppRoute::dashboard(), "/api/heartbeat/tasks",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray tasks;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    tasks.append(QJsonObject { { "key", ids[i] + u'_' + titles[i] },
                        { "scope", "user" }, { "cadence_seconds", 3600 }, { "enabled", true } });
                return json({ { "tasks", tasks }, { "pulses", QJsonArray {} } });
            },
            [](QWidget* root) {
                QList<QWidget*> rows;
                for (QWidget* card : root->findChildren<QWidget*>()) {
                    if (!card->isHidden()
                        && card->objectName().startsWith(QStringLiteral("heartbeatTask:")))
                        rows.append(card);
                }
                return rows;
            } },
        { "usage plans", AppRoute::usage(UsageMode::default_), "/api/credits/config",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray plans;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    plans.append(QJsonObject { { "id", ids[i] }, { "display_name", titles[i] },
                        { "monthly_zpu", 12000 }, { "price_usd_monthly", 20 } });
                return json(
                    { { "plans", plans }, { "web_billing_url", "https://billing.example.com" } });
            },
            [](QWidget* root) { return rowsNamed(root, QStringLiteral("usagePlanRow")); } },
        { "usage packs", AppRoute::usage(UsageMode::default_), "/api/credits/config",
            [](const QStringList& ids, const QStringList& titles) {
                QJsonArray packs;
                for (qsizetype i = 0; i < ids.size(); ++i)
                    packs.append(QJsonObject { { "id", ids[i] }, { "display_name", titles[i] },
                        { "zpu", 10000 }, { "price_usd", 5 } });
                return json(
                    { { "packs", packs }, { "web_credits_url", "https://credits.example.com" } });
            },
            [](QWidget* root) { return rowsNamed(root, QStringLiteral("usagePackRow")); } },
        { "attention on the dashboard", AppRoute::dashboard(), "/api/attention/feed",
            attentionFeed, rowsOfType<AttentionRow>, {}, {}, 5 },
        { "attention inbox", AppRoute::dashboard(), "/api/attention/feed", attentionFeed,
            rowsOfType<AttentionRow>, openInbox },
        { "tools", AppRoute::toolkit(ToolkitTab::tools), "/api/devices/tools-summary",
            [](const QStringList&, const QStringList& titles) {
                QJsonArray tools;
                for (const QString& title : titles)
                    tools.append(QJsonObject { { "name", title } });
                return json({ { "server_tools", tools } });
            },
            [](QWidget* pane) {
                QList<QWidget*> rows;
                for (QWidget* row : pane->findChildren<QWidget*>()) {
                    if (row->objectName().startsWith(QStringLiteral("tool-row-"))
                        && !row->isHidden())
                        rows.append(row);
                }
                return rows;
            } },
    };
}

// The scroll area the pane's lists scroll in.
QScrollArea* scrollOf(QWidget* pane)
{
    QScrollArea* found = nullptr;
    for (QScrollArea* area : pane->findChildren<QScrollArea*>()) {
        if (area->isVisible() && (!found || area->height() > found->height()))
            found = area;
    }
    return found;
}

// What `row` shows: its labels' and buttons' texts, and its controls' names, as they read (top to
// bottom, then left to right).
QString textOf(const QWidget* row)
{
    QList<std::pair<QPoint, QString>> texts;
    for (const QWidget* widget : row->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(row))
            continue;
        const QPoint at = widget->mapTo(row, QPoint(0, 0));
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && !label->text().isEmpty())
            texts.append({ at, label->text() });
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.append({ at, button->text() + u'|' + button->accessibleName() });
    }
    std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.y(), a.first.x()) < std::pair(b.first.y(), b.first.x());
    });
    QStringList joined;
    for (const auto& [at, text] : texts)
        joined << text;
    return joined.join(u'|');
}

// The rows that can be seen in the pane's scroll area, top to bottom, by what they show, a line
// each.
std::string rowsSeen(const ListCase& list, QWidget* pane)
{
    QScrollArea* area = scrollOf(pane);
    const QRect viewport(area->viewport()->mapTo(pane, QPoint(0, 0)), area->viewport()->size());
    QList<std::pair<int, QString>> seen;
    for (QWidget* row : list.rows(pane)) {
        const QRect at(row->mapTo(pane, QPoint(0, 0)), row->size());
        if (row->isVisible() && at.intersects(viewport))
            seen.append({ at.top() * 4 + at.left() / 200, textOf(row) });
    }
    std::sort(seen.begin(), seen.end());
    QStringList texts;
    for (const auto& [y, text] : seen)
        texts << text;
    return texts.join(u'\n').toStdString();
}

class LongLists : public ModulesOverBackend
{
protected:
    struct Shown
    {
        std::unique_ptr<RightPanelController> panel;
        std::unique_ptr<ModulesPane> pane;
        // What holds the list: the pane, or the sheet or tab the user opened for it.
        QWidget* root = nullptr;
    };

    void serve(const ListCase& list, const QStringList& ids, const QStringList& titles)
    {
        backend.route("GET", list.path, BackendReply::json(list.answer(ids, titles)));
    }

    Shown open(const ListCase& list)
    {
        Shown shown { controller(), nullptr };
        shown.pane = paneFor(shown.panel.get(), list.route);
        shown.pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown.pane.get()));
        settle(shown.pane.get());
        shown.root = list.reach ? list.reach(shown.pane.get()) : shown.pane.get();
        EXPECT_TRUE(shown.root) << "the list cannot be reached";
        if (!shown.root)
            shown.root = shown.pane.get();
        settle(shown.pane.get());
        return shown;
    }

    // Shown and laid out: the pane's update, the rows built for what shows, and the layouts
    // settled around them.
    // A list whose rows change height with their width (chips beside or under a name) is
    // measured again once it has its width: the loop turns until the scrolled contents keep their
    // sizes from one wait to the next.
    static void settle(ModulesPane* pane)
    {
        shown(pane);
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QSize> last;
        int same = 0;
        (void)QTest::qWaitFor([pane, &last, &same] {
            QList<QSize> now;
            for (QScrollArea* area : pane->findChildren<QScrollArea*>()) {
                if (area->isVisible() && area->widget())
                    now.append(area->widget()->size());
            }
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
    }

    void refreshed(const ListCase& list, Shown& shown)
    {
        QCoro::waitFor(shown.panel->refresh(true));
        QCoro::waitFor(toolProviders->refresh());
        QCoro::waitFor(vault->refresh());
        settle(shown.pane.get());
        if (list.reload)
            list.reload(shown.root);
        settle(shown.pane.get());
    }

    static QStringList numbered(const QString& prefix, int count)
    {
        QStringList names;
        names.reserve(count);
        for (int i = 0; i < count; ++i)
            names << prefix + QString::number(i).rightJustified(5, u'0');
        return names;
    }
};

} // namespace longLists

using namespace longLists;

// Ten thousand items: a bounded number of rows built, the last item shown once scrolled to the
// end, Tab on from row to row past the first screen, and a refresh that changes one item keeps
// every other row's widget and the keyboard.
TEST_F(LongLists, BuildOnlyWhatShowsAndKeepRowsAcrossARefresh)
{
    for (const ListCase& list : listCases()) {
        SCOPED_TRACE(list.name);
        const QStringList ids = numbered(QStringLiteral("id"), tenThousand);
        QStringList titles = numbered(QStringLiteral("Item "), tenThousand);
        serve(list, ids, titles);
        Shown shown = open(list);
        ModulesPane* pane = shown.pane.get();
        QWidget* root = shown.root;
        QList<QWidget*> rows = list.rows(root);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_LE(rows.size(), rowsBuiltAtMost) << "rows built for " << tenThousand << " items";
        if (list.preview) {
            EXPECT_LE(rows.size(), list.preview);
        }
        EXPECT_TRUE(textOf(rows.first()).contains(titles.first()))
            << textOf(rows.first()).toStdString() << " / " << textOf(rows.last()).toStdString();

        // The end of the list, scrolled to, shows the last item.
        QScrollArea* area = scrollOf(root);
        ASSERT_TRUE(area);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(pane);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(pane);
        // A list with more below it in the pane: its last row brought into view.
        for (int pass = 0; pass < 2; ++pass) {
            QWidget* bottom = nullptr;
            for (QWidget* row : list.rows(root)) {
                if (!bottom
                    || row->mapTo(root, QPoint(0, 0)).y() > bottom->mapTo(root, QPoint(0, 0)).y())
                    bottom = row;
            }
            area->ensureWidgetVisible(bottom, 0, 0);
            settle(pane);
        }
        const QStringList atEnd = QString::fromStdString(rowsSeen(list, root)).split(u'\n');
        if (!list.preview) {
            EXPECT_TRUE(atEnd.last().contains(titles.last())) << atEnd.last().toStdString();
        }
        EXPECT_LE(list.rows(root).size(), rowsBuiltAtMost) << "rows built at the end";
        VorixTest::saveScreenshot(root, QStringLiteral("long-list-end-%1").arg(list.name));

        // Tab goes from row to row, in order, into rows no screen showed at first.
        area->verticalScrollBar()->setValue(0);
        settle(pane);
        // The item a focused control's row shows, by the number in its title.
        const auto rowIndexOf = [&](const QWidget* focused) -> int {
            for (QWidget* row : list.rows(root)) {
                const QString text = textOf(row);
                const qsizetype at = text.indexOf(QStringLiteral("Item "));
                if (row->isAncestorOf(focused) && at >= 0)
                    return text.mid(at + 5, 5).toInt();
            }
            return -1;
        };
        QWidget* first = nullptr;
        for (QWidget* control : VorixTabOrder::readingOrder(list.rows(root).first())) {
            if (!first && control->isVisible() && control->isEnabled())
                first = control;
        }
        QPointer<QWidget> focused;
        if (first) {
            first->setFocus(Qt::TabFocusReason);
            const int rowsOnFirstScreen
                = int(QString::fromStdString(rowsSeen(list, root)).split(u'\n').size());
            // A preview is walked through its rows, up to the control after them.
            const int walkPast = list.preview ? list.preview - 2 : rowsOnFirstScreen + 3;
            int reached = 0;
            for (int press = 0; press < 40 * (walkPast + 5) && reached <= walkPast; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                const int now = rowIndexOf(QApplication::focusWidget());
                ASSERT_GE(now, reached) << "Tab went back from item " << reached;
                reached = now;
            }
            EXPECT_GT(reached, walkPast) << "Tab stopped at item " << reached;
            EXPECT_LE(list.rows(root).size(), rowsBuiltAtMost) << "rows built while tabbing";
            focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
        } else {
            // Rows of text only: assistive technology reads them in the order they stand among
            // their parent's children, which is the list's.
            QList<std::pair<qsizetype, int>> standing;
            for (QWidget* row : list.rows(root)) {
                const QString text = textOf(row);
                const qsizetype at = text.indexOf(QStringLiteral("Item "));
                standing.append({ row->parentWidget()->children().indexOf(row),
                    at < 0 ? -1 : text.mid(at + 5, 5).toInt() });
            }
            std::sort(standing.begin(), standing.end());
            for (qsizetype i = 1; i < standing.size(); ++i)
                EXPECT_LT(standing[i - 1].second, standing[i].second) << "rows out of order";
            // The list's start in view, where its second item changes below.
            const QWidget* column = list.rows(root).first()->parentWidget();
            area->verticalScrollBar()->setValue(column->mapTo(area->widget(), QPoint(0, 0)).y());
            settle(pane);
        }

        // One item changes: its row only is built anew, the keyboard stays on its control.
        const int changed = focused ? std::max(1, rowIndexOf(focused) - 1) : 1;
        QList<QPointer<QWidget>> before;
        for (QWidget* row : list.rows(root))
            before.append(row);
        titles[changed] += QStringLiteral(" renamed");
        serve(list, ids, titles);
        refreshed(list, shown);
        if (focused) {
            EXPECT_EQ(QApplication::focusWidget(), focused.data())
                << "the keyboard left its control";
        }
        int kept = 0;
        for (const QPointer<QWidget>& row : std::as_const(before)) {
            if (row && !row->isHidden())
                ++kept;
        }
        EXPECT_GE(kept, before.size() - 1) << "rows built anew for items that did not change";
        bool renamedShown = false;
        for (QWidget* row : list.rows(root))
            renamedShown = renamedShown || textOf(row).contains(titles[changed]);
        EXPECT_TRUE(renamedShown) << "the changed item is not shown";
        shown.pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A run of refreshes over a long list, each removing, adding, moving or changing items: after
// every one, the rows seen (at the top and further down) are those a view built afresh from the
// same answer shows.
TEST_F(LongLists, ShownRowsEqualAFreshBuildAfterEveryRefresh)
{
    for (const ListCase& list : listCases()) {
        SCOPED_TRACE(list.name);
        QRandomGenerator random(121);
        QStringList ids = numbered(QStringLiteral("id"), 2000);
        QStringList titles = numbered(QStringLiteral("Item "), 2000);
        int next = 2000;
        serve(list, ids, titles);
        Shown kept = open(list);
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            for (int change = 0; change < 8; ++change) {
                // Mostly near the top, where the rows are built.
                const int at = int(random.bounded(std::min<qsizetype>(ids.size(), 40)));
                switch (random.bounded(4)) {
                case 0:
                    ids.removeAt(at);
                    titles.removeAt(at);
                    break;
                case 1:
                    ids.insert(at, QStringLiteral("new") + QString::number(next));
                    titles.insert(at, QStringLiteral("Item ") + QString::number(next++));
                    break;
                case 2: {
                    const int to = int(random.bounded(ids.size()));
                    ids.move(at, to);
                    titles.move(at, to);
                    break;
                }
                default:
                    titles[at] += QStringLiteral(" changed");
                    break;
                }
            }
            // Skills are named by their title.
            if (QString(list.name) == QLatin1String("skills"))
                ids = titles;
            // The keyboard is in no row: a row leaving with it would be told of above the list
            // (the attention lists), which no fresh view shows.
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            serve(list, ids, titles);
            refreshed(list, kept);
            QScrollArea* keptArea = scrollOf(kept.root);
            const int scrolled = int(random.bounded(3)) * keptArea->viewport()->height() / 2;
            keptArea->verticalScrollBar()->setValue(0);
            settle(kept.pane.get());
            const std::string keptTop = rowsSeen(list, kept.root);

            // The fresh view gets tool providers and a vault of its own; the kept one keeps its.
            auto keptTools = std::move(toolProviders);
            auto keptVault = std::move(vault);
            Shown fresh = open(list);
            EXPECT_EQ(keptTop, rowsSeen(list, fresh.root));
            for (auto* shown : { &kept, &fresh }) {
                scrollOf(shown->root)->verticalScrollBar()->setValue(scrolled);
                settle(shown->pane.get());
            }
            EXPECT_EQ(rowsSeen(list, kept.root), rowsSeen(list, fresh.root))
                << "scrolled by " << scrolled;
            fresh.pane.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            toolProviders = std::move(keptTools);
            vault = std::move(keptVault);
        }
        kept.pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// New items arriving on top push the dashboard's attention rows out of its five: a row pushed out
// that holds nothing of the user's goes (its item's row is built again if it comes back), so the
// rows the card keeps do not grow with the refreshes of a long feed.
TEST_F(LongLists, RowsPushedOutOfTheDashboardDoNotPileUp)
{
    const QList<ListCase> lists = listCases();
    const auto list = std::find_if(lists.cbegin(), lists.cend(),
        [](const ListCase& each) { return QString(each.name).startsWith(u"attention on"); });
    ASSERT_NE(list, lists.cend());
    QStringList ids = numbered(QStringLiteral("id"), 100);
    QStringList titles = numbered(QStringLiteral("Item "), 100);
    serve(*list, ids, titles);
    Shown shown = open(*list);
    auto* dashboard = shown.pane->findChild<DashboardPanel*>();
    ASSERT_TRUE(dashboard);
    for (int round = 0; round < 12; ++round) {
        for (int item = 0; item < 5; ++item) {
            const QString n = QString::number(round * 5 + item);
            ids.prepend(QStringLiteral("new") + n);
            titles.prepend(QStringLiteral("Item new ") + n);
        }
        serve(*list, ids, titles);
        refreshed(*list, shown);
        EXPECT_TRUE(textOf(list->rows(dashboard).first()).contains(titles.first()));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(dashboard->findChildren<AttentionRow*>().size(), 6)
        << "rows kept after twelve refreshes of new items";
    shown.pane.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
