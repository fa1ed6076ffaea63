// The session list model patches its rows in place: after every new entry list it holds exactly
// that list, a view over it keeps its current row on the same session, and a refresh that
// changes nothing or one row tells assistive technology nothing else (no focus, no reset).
#include "VorixUI/Sidebar/SessionListView.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"

#include "support/AccessibleEventLog.h"
#include "support/EventLoopTurns.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using SidebarSessionFactory::Entry;

namespace {

Entry patchEntry(const QString& id, bool running = false, const QString& title = {})
{
    Entry entry;
    entry.id = id;
    entry.title = title.isEmpty() ? QStringLiteral("Session ") + id : title;
    entry.isRunning = running;
    entry.lastActiveAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    return entry;
}

QStringList idsOf(const QList<Entry>& entries)
{
    QStringList ids;
    for (const Entry& entry : entries)
        ids.append(entry.id);
    return ids;
}

// Every accessibility event Qt would send to a reader, as "type child object".
QStringList* recordedAccessibilityEvents = nullptr;

void recordAccessibilityEvent(QAccessibleEvent* event)
{
    if (!recordedAccessibilityEvents)
        return;
    QString text = QString::number(int(event->type()));
    if (event->type() == QAccessible::TableModelChanged) {
        const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
        text += QStringLiteral(" model %1 rows %2-%3")
                    .arg(int(change->modelChangeType()))
                    .arg(change->firstRow())
                    .arg(change->lastRow());
    } else {
        text += QStringLiteral(" child %1").arg(event->child());
    }
    if (event->object())
        text += QLatin1Char(' ') + QString::fromLatin1(event->object()->metaObject()->className());
    recordedAccessibilityEvents->append(text);
}

class AccessibilityEvents
{
public:
    AccessibilityEvents()
    {
        QAccessible::setActive(true);
        m_previous = QAccessible::installUpdateHandler(&recordAccessibilityEvent);
        recordedAccessibilityEvents = &m_events;
    }
    ~AccessibilityEvents()
    {
        recordedAccessibilityEvents = nullptr;
        QAccessible::installUpdateHandler(m_previous);
    }
    QStringList take() { return std::exchange(m_events, {}); }

private:
    QStringList m_events;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace

// After each of many random lists (rows come, go, move and change at once) the model equals a
// fresh one built from the same list, its signals are consistent, and it is never reset.
TEST(SessionListPatch, EveryStepEqualsAFreshBuildWithoutAReset)
{
    SidebarSessionListModel model(false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QRandomGenerator random(49);
    QStringList pool;
    for (int i = 0; i < 14; ++i)
        pool.append(QStringLiteral("s%1").arg(i));
    for (int step = 0; step < 400; ++step) {
        QStringList ids = pool;
        for (qsizetype i = ids.size() - 1; i > 0; --i)
            ids.swapItemsAt(i, random.bounded(int(i + 1)));
        ids = ids.mid(0, random.bounded(int(pool.size() + 1)));
        QList<Entry> entries;
        for (const QString& id : ids)
            entries.append(patchEntry(id, random.bounded(2) == 0,
                random.bounded(4) == 0 ? QStringLiteral("Renamed ") + id : QString()));
        model.setEntries(entries);
        SidebarSessionListModel fresh(false);
        fresh.setEntries(entries);
        ASSERT_EQ(model.entries(), fresh.entries()) << "step " << step;
        ASSERT_EQ(model.rowCount(), int(entries.size()));
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.data(model.index(row), Qt::DisplayRole), entries[row].title);
    }
    EXPECT_EQ(resets.count(), 0);
}

// Larger lists patched the ways a session list changes: runs of new rows at any place, runs of
// rows gone, one row moved up or down, every row reordered, rows changed in place. After every
// patch the model equals a fresh build, finds every row by its id, knows whether a row runs, and
// brought each run of new neighbouring rows in one insertion.
TEST(SessionListPatch, BatchedPatchesEqualAFreshBuild)
{
    SidebarSessionListModel model(false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QRandomGenerator random(68);
    int created = 0;
    const auto fresh = [&created] { return QStringLiteral("n%1").arg(created++); };
    QStringList ids;
    for (int step = 0; step < 300; ++step) {
        const QStringList before = ids;
        const QSet<QString> had(before.cbegin(), before.cend());
        switch (step == 0 ? 0 : random.bounded(6)) {
        case 0: {
            const qsizetype at = random.bounded(int(ids.size() + 1));
            const int count = 1 + random.bounded(step == 0 ? 500 : 40);
            for (int i = 0; i < count; ++i)
                ids.insert(at + i, fresh());
            break;
        }
        case 1:
            if (!ids.isEmpty()) {
                const qsizetype at = random.bounded(int(ids.size()));
                ids.remove(at, std::min<qsizetype>(ids.size() - at, 1 + random.bounded(30)));
            }
            break;
        case 2:
            if (ids.size() > 1)
                ids.move(random.bounded(int(ids.size())), random.bounded(int(ids.size())));
            break;
        case 3:
            for (qsizetype i = ids.size() - 1; i > 0; --i)
                ids.swapItemsAt(i, random.bounded(int(i + 1)));
            break;
        case 4:
            // Some go, some come, one moves to the top: a refresh after a while away.
            for (int i = 0; i < 5 && !ids.isEmpty(); ++i)
                ids.removeAt(random.bounded(int(ids.size())));
            for (int i = 0; i < 5; ++i)
                ids.insert(random.bounded(int(ids.size() + 1)), fresh());
            ids.move(random.bounded(int(ids.size())), 0);
            break;
        default:
            break;
        }
        // Now and then every session has stopped, or only one runs: the running rows counted
        // through the patches must come back to none.
        const int runningOdds = step % 5 == 4 ? 0 : step % 5 == 3 ? int(ids.size()) + 1 : 7;
        QList<Entry> entries;
        for (const QString& id : std::as_const(ids))
            entries.append(patchEntry(id, runningOdds > 0 && random.bounded(runningOdds) == 0,
                random.bounded(5) == 0 ? QStringLiteral("Renamed ") + id : QString()));
        inserts.clear();
        model.setEntries(entries);

        SidebarSessionListModel built(false);
        built.setEntries(entries);
        ASSERT_EQ(model.entries(), built.entries()) << "step " << step;
        for (qsizetype row = 0; row < ids.size(); ++row)
            ASSERT_EQ(model.rowOf(ids[row]), row) << "step " << step;
        const QSet<QString> has(ids.cbegin(), ids.cend());
        for (const QString& gone : before) {
            if (!has.contains(gone)) {
                ASSERT_EQ(model.rowOf(gone), -1) << "step " << step;
            }
        }
        ASSERT_EQ(model.hasRunningRow(),
            std::any_of(
                entries.cbegin(), entries.cend(), [](const Entry& e) { return e.isRunning; }))
            << "step " << step;
        // One insertion per run of rows that were not there before.
        int runs = 0;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (!had.contains(ids[i]) && (i == 0 || had.contains(ids[i - 1])))
                ++runs;
        }
        ASSERT_EQ(inserts.count(), runs) << "step " << step;
    }
    EXPECT_EQ(resets.count(), 0);
}

namespace {

// A session list below a field in an active window, "b" the open session; opening a row makes
// it the open one.
struct ListWindow
{
    explicit ListWindow(const QList<Entry>& entries)
    {
        auto* layout = new QVBoxLayout(&window);
        composer = new QLineEdit(&window);
        list = new SessionListView(&window);
        model = new SidebarSessionListModel(false, list);
        layout->addWidget(composer);
        layout->addWidget(list);
        list->setModelAndActions(
            model, [this] { return std::optional<QString>(open); },
            [this](const Entry& entry) {
                open = entry.id;
                ++opened;
            },
            [](const Entry&) { return nullptr; });
        model->setEntries(entries);
        list->showOpenSession();
        window.resize(300, 400);
        window.show();
        window.activateWindow();
    }

    QWidget window;
    QLineEdit* composer = nullptr;
    SessionListView* list = nullptr;
    SidebarSessionListModel* model = nullptr;
    QString open = QStringLiteral("b");
    int opened = 0;
};

} // namespace

// The keyboard is in another field while the list refreshes: a refresh that changes nothing
// sends no accessibility event; one that changes a row, or moves one (a session that starts or
// stops running), sends no focus, selection or reset event; no row reports the focus the other
// field has, and the row the user had reached is where the keyboard comes back to.
TEST(SessionListPatch, RefreshesKeepTheCurrentRowAndSendNoFalseFocus)
{
    QList<Entry> entries
        = { patchEntry("a", true), patchEntry("b"), patchEntry("c"), patchEntry("d") };
    ListWindow shown(entries);
    QWidget& window = shown.window;
    QLineEdit* composer = shown.composer;
    SessionListView* list = shown.list;
    SidebarSessionListModel* model = shown.model;
    const int& opened = shown.opened;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The user walked the list to "c", then went back to type.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(model->index(2));
    composer->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(composer->hasFocus());

    AccessibilityEvents events;
    // What the view tells assistive technology about comes from these: a reset (the whole list
    // anew), a new current row (focus), a new selection, and changed rows.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy currents(list->selectionModel(), &QItemSelectionModel::currentChanged);
    QSignalSpy selections(list->selectionModel(), &QItemSelectionModel::selectionChanged);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    struct Step
    {
        const char* what;
        QList<Entry> entries;
        bool silent;
    };
    const Step steps[] = {
        { "unchanged", entries, true },
        { "one row renamed",
            { patchEntry("a", true), patchEntry("b"), patchEntry("c", false, "Renamed"),
                patchEntry("d") },
            false },
        { "a stops running and moves down",
            { patchEntry("b"), patchEntry("c", false, "Renamed"), patchEntry("a"),
                patchEntry("d") },
            false },
        { "unchanged again",
            { patchEntry("b"), patchEntry("c", false, "Renamed"), patchEntry("a"),
                patchEntry("d") },
            true },
        { "d starts running and moves up",
            { patchEntry("d", true), patchEntry("b"), patchEntry("c", false, "Renamed"),
                patchEntry("a") },
            false },
    };
    for (const Step& step : steps) {
        model->setEntries(step.entries);
        list->showOpenSession();
        QTest::qWait(0);
        const QStringList sent = events.take();
        EXPECT_EQ(resets.count(), 0) << step.what;
        EXPECT_EQ(currents.count(), 0) << step.what;
        EXPECT_EQ(selections.count(), 0) << step.what;
        if (step.silent) {
            EXPECT_EQ(changes.count(), 0) << step.what;
        }
        for (const QList<QVariant>& change : std::as_const(changes)) {
            const QModelIndex first = change.at(0).toModelIndex();
            const QModelIndex last = change.at(1).toModelIndex();
            EXPECT_EQ(first, last) << step.what << ": one row at a time";
            EXPECT_NE(step.entries.value(first.row()), entries.value(first.row()))
                << step.what << ": an unchanged row was announced";
        }
        resets.clear();
        currents.clear();
        selections.clear();
        changes.clear();
        entries = step.entries;
        if (step.silent) {
            EXPECT_TRUE(sent.isEmpty()) << step.what << ": " << sent.join(", ").toStdString();
        }
        for (const QString& event : sent) {
            const int type = event.section(QLatin1Char(' '), 0, 0).toInt();
            EXPECT_NE(type, int(QAccessible::Focus)) << step.what;
            EXPECT_NE(type, int(QAccessible::Selection)) << step.what;
            EXPECT_NE(type, int(QAccessible::SelectionAdd)) << step.what;
            EXPECT_NE(type, int(QAccessible::SelectionRemove)) << step.what;
            EXPECT_FALSE(
                event.contains(QStringLiteral(" model %1 ")
                                   .arg(int(QAccessibleTableModelChangeEvent::ModelReset))))
                << step.what << ": " << event.toStdString();
        }
        EXPECT_EQ(idsOf(model->entries()), idsOf(step.entries)) << step.what;
        EXPECT_TRUE(composer->hasFocus()) << step.what;
        // No row claims the focus the composer has.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(face, nullptr);
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* row = face->child(i);
            EXPECT_FALSE(row && row->state().focused)
                << step.what << ": " << (row ? row->text(QAccessible::Name).toStdString() : "");
        }
        EXPECT_EQ(opened, 0) << step.what << ": a refresh opened a session";
        const QModelIndexList selected = list->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << step.what;
        EXPECT_EQ(model->entryAt(selected.first().row()).id, QStringLiteral("b")) << step.what;
    }
    // Back in the list, the keyboard is on the row it had reached, wherever that row moved.
    list->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(model->entryAt(list->currentIndex().row()).id, QStringLiteral("c"));
}

// Tab into the list ends, for a reader, on a row: the open session's the first time, the row the
// keyboard had reached when it comes back, and the same row when the window is activated again
// (Qt tells readers of the list itself after any row it tells of).
TEST(SessionListPatch, TabIntoTheListEndsOnItsCurrentRow)
{
    ListWindow shown({ patchEntry("a"), patchEntry("b"), patchEntry("c") });
    QWidget& window = shown.window;
    QLineEdit* composer = shown.composer;
    SessionListView* list = shown.list;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    composer->setFocus(Qt::OtherFocusReason);

    VorixTest::AccessibleEventLog log;
    const auto lastFocus = [&log]() -> std::optional<VorixTest::AccessibleEventLog::Event> {
        EXPECT_TRUE(VorixTest::runPostedWork());
        const auto focus
            = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus });
        if (focus.isEmpty())
            return std::nullopt;
        return focus.last();
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int row;
    };
    QWidget other;
    const Step steps[] = {
        { "Tab in", [&] { QTest::keyClick(composer, Qt::Key_Tab); }, 1 },
        { "Down", [&] { QTest::keyClick(list, Qt::Key_Down); }, 2 },
        { "Tab out and Shift+Tab back",
            [&] {
                QTest::keyClick(list, Qt::Key_Backtab);
                ASSERT_TRUE(composer->hasFocus());
                QTest::keyClick(composer, Qt::Key_Tab);
            },
            2 },
        { "another window and back",
            [&] {
                other.show();
                other.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                window.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            },
            2 },
    };
    for (const Step& step : steps) {
        log.take();
        step.act();
        ASSERT_TRUE(list->hasFocus()) << step.what;
        const auto focus = lastFocus();
        ASSERT_TRUE(focus) << step.what;
        EXPECT_EQ(focus->object, list) << step.what;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* row = face->tableInterface()->cellAt(step.row, 0);
        ASSERT_NE(row, nullptr) << step.what;
        EXPECT_EQ(focus->child, face->indexOfChild(row))
            << step.what << ": the reader ends on " << focus->name.toStdString();
    }
}
