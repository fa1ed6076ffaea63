#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/CronJobRow.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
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
// real views, builds only what can be seen: every list (cron jobs and the items needing attention
// on the dashboard, the attention inbox, working-memory tasks, skills, tools, MCP servers, vault
// credentials) shows its first screen with a bounded number of rows built, scrolled to its end it
// shows the last item (a list the dashboard previews shows its end in a view of its own), Tab
// walks from row to row past the first screen, and a refresh that changes one item rebuilds that
// row only, the others' widgets and the keyboard staying where they were. After every step of a run of refreshes (items removed, added, moved, changed)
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
    // The rows of this list the view has built.
    std::function<QList<QWidget*>(QWidget* view)> rows;
    // Where the list is shown, opened from the pane; unset: the pane itself.
    std::function<QWidget*(QWidget* pane)> open = {};
    // How many items a preview of the list shows at most (its end is shown elsewhere); 0: all.
    int preview = 0;
};

template <typename Row>
QList<QWidget*> rowsOfType(QWidget* pane)
{
    QList<QWidget*> rows;
    for (Row* row : pane->findChildren<Row*>()) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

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
QWidget* openInbox(QWidget* pane)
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
        { "attention on the dashboard", AppRoute::dashboard(), "/api/attention/feed",
            attentionFeed, rowsOfType<AttentionRow>, {}, 5 },
        { "attention inbox", AppRoute::dashboard(), "/api/attention/feed", attentionFeed,
            rowsOfType<AttentionRow>, openInbox },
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
            [](QWidget* pane) {
                QList<QWidget*> rows;
                for (QWidget* row : pane->findChildren<QWidget*>(QStringLiteral("credentialRow"))) {
                    if (!row->isHidden())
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
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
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
std::string rowsSeen(const ListCase& list, QWidget* view)
{
    QWidget* pane = view;
    QScrollArea* area = scrollOf(view);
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
        // Where the list is shown: the pane, or a view opened from it.
        QWidget* view = nullptr;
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
        shown.view = shown.pane.get();
        settle(shown);
        if (list.open) {
            shown.view = list.open(shown.pane.get());
            EXPECT_TRUE(shown.view) << "the list's view did not open";
            if (!shown.view)
                shown.view = shown.pane.get();
            settle(shown);
        }
        return shown;
    }

    // Shown and laid out: the pane's update, the rows built for what shows, and the layouts
    // settled around them.
    // A list whose rows change height with their width (chips beside or under a name) is
    // measured again once it has its width: the loop turns until the scrolled content keeps
    // its size from one wait to the next.
    static void settle(const Shown& shown)
    {
        modulesOverBackend::shown(shown.pane.get());
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
        QSize last(-1, -1);
        int same = 0;
        QWidget* view = shown.view;
        (void)QTest::qWaitFor([view, &last, &same] {
            QScrollArea* area = scrollOf(view);
            const QSize now = area && area->widget() ? area->widget()->size() : QSize();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void refreshed(Shown& shown)
    {
        QCoro::waitFor(shown.panel->refresh(true));
        QCoro::waitFor(toolProviders->refresh());
        QCoro::waitFor(vault->refresh());
        settle(shown);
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
        QWidget* view = shown.view;
        QList<QWidget*> rows = list.rows(view);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_LE(rows.size(), rowsBuiltAtMost) << "rows built for " << tenThousand << " items";
        if (list.preview) {
            EXPECT_LE(rows.size(), list.preview);
        }
        EXPECT_TRUE(textOf(rows.first()).contains(titles.first()))
            << textOf(rows.first()).toStdString() << " / " << textOf(rows.last()).toStdString();

        // The end of the list, scrolled to, shows the last item.
        QScrollArea* area = scrollOf(view);
        ASSERT_TRUE(area);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(shown);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(shown);
        const QStringList atEnd = QString::fromStdString(rowsSeen(list, view)).split(u'\n');
        if (!list.preview) {
            EXPECT_TRUE(atEnd.last().contains(titles.last())) << atEnd.last().toStdString();
        }
        EXPECT_LE(list.rows(view).size(), rowsBuiltAtMost) << "rows built at the end";
        VorixTest::saveScreenshot(view, QStringLiteral("long-list-end-%1").arg(list.name));

        // Tab goes from row to row, in order, into rows no screen showed at first.
        area->verticalScrollBar()->setValue(0);
        settle(shown);
        // The item a focused control's row shows, by the number in its title.
        const auto rowIndexOf = [&](const QWidget* focused) -> int {
            for (QWidget* row : list.rows(view)) {
                const QString text = textOf(row);
                const qsizetype at = text.indexOf(QStringLiteral("Item "));
                if (row->isAncestorOf(focused) && at >= 0)
                    return text.mid(at + 5, 5).toInt();
            }
            return -1;
        };
        QWidget* first = nullptr;
        for (QWidget* control : VorixTabOrder::readingOrder(list.rows(view).first())) {
            if (!first && control->isVisible() && control->isEnabled())
                first = control;
        }
        ASSERT_TRUE(first);
        first->setFocus(Qt::TabFocusReason);
        const int rowsOnFirstScreen
            = int(QString::fromStdString(rowsSeen(list, view)).split(u'\n').size());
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
        EXPECT_LE(list.rows(view).size(), rowsBuiltAtMost) << "rows built while tabbing";
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);

        // One item changes: its row only is built anew, the keyboard stays on its control.
        const int changed = reached - 1;
        QList<QPointer<QWidget>> before;
        for (QWidget* row : list.rows(view))
            before.append(row);
        titles[changed] += QStringLiteral(" renamed");
        serve(list, ids, titles);
        refreshed(shown);
        EXPECT_EQ(QApplication::focusWidget(), focused) << "the keyboard left its control";
        int kept = 0;
        for (const QPointer<QWidget>& row : std::as_const(before)) {
            if (row && !row->isHidden())
                ++kept;
        }
        EXPECT_GE(kept, before.size() - 1) << "rows built anew for items that did not change";
        bool renamedShown = false;
        for (QWidget* row : list.rows(view))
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
            refreshed(kept);
            QScrollArea* keptArea = scrollOf(kept.view);
            const int scrolled = int(random.bounded(3)) * keptArea->viewport()->height() / 2;
            keptArea->verticalScrollBar()->setValue(0);
            settle(kept);
            const std::string keptTop = rowsSeen(list, kept.view);

            // The fresh view gets tool providers and a vault of its own; the kept one keeps its.
            auto keptTools = std::move(toolProviders);
            auto keptVault = std::move(vault);
            Shown fresh = open(list);
            EXPECT_EQ(keptTop, rowsSeen(list, fresh.view));
            for (auto* shown : { &kept, &fresh }) {
                scrollOf(shown->view)->verticalScrollBar()->setValue(scrolled);
                settle(*shown);
            }
            EXPECT_EQ(rowsSeen(list, kept.view), rowsSeen(list, fresh.view))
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
        refreshed(shown);
        EXPECT_TRUE(textOf(list->rows(dashboard).first()).contains(titles.first()));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(dashboard->findChildren<AttentionRow*>().size(), 6)
        << "rows kept after twelve refreshes of new items";
    shown.pane.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
