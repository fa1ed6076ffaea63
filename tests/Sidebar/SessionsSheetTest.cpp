/*
 * Drives a real sessions sheet over HTTP against the loopback test backend and checks what it
 * shows, which requests it sends and when it asks to be closed. Each test builds its own
 * SheetFixture, which seeds four sessions, opens the sheet and counts calls of the close callback.
 * The test then acts through the sheet's methods, child widgets or key presses, and reads the
 * outcome from the list model, the painted pixels or the backend's request log. Requests travel
 * asynchronously, so tests wait for an expected result, or pause before checking that nothing was
 * sent.
 */
#include "SidebarBackend.h"

#include "Core/Chat/SessionListStore.h"
#include "Core/Platform/DesktopMotionPreference.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Sidebar/SidebarRunningPulse.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"

#include "support/EventLoopTurns.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <limits>

#include <gtest/gtest.h>

using Session = SidebarBackend::Session;

namespace {

// Only one may live at a time: SidebarBackend resets the one shared test backend when it is built
// and again when it is destroyed.
struct SheetFixture
{
    SidebarBackend server;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    int closes = 0;
    QPointer<SessionsSheet> sheet;

    // The delay reaches only the POST that creates a session; list requests and other writes are
    // answered without it.
    explicit SheetFixture(int createDelayMs = 0)
        : server(
            {
                { "trip", "Trip to Lisbon", "topic", "active", 5, 3, "✈️", "blue" },
                { "notes", "Reading notes", "topic", "active", 60 * 26, 1, "", "", true },
                { "digest", "Morning digest", "cron", "active", 300, 1 },
                { "old", "Old notes", "topic", "archived", 60 * 24 * 40 },
            },
            createDelayMs)
    {
        sheet = new SessionsSheet(
            model.get(), server.controller.get(), defaults, [this] { ++closes; });
        sheet->open();
        QTest::qWait(20);
    }
    // The sheet was handed the model and controller as raw pointers and a callback that writes
    // `closes`, so it goes before those members do. If it is already gone, the QPointer is null
    // and delete does nothing.
    ~SheetFixture() { delete sheet.data(); }

    SidebarSessionFactory::Entry entry(const QString& id) const
    {
        // Finds rows of the tab being shown only. An absent id gives -1, which fails the
        // expectation but does not stop the test, so the lookup goes on with row 0 instead of a
        // negative index.
        const int row = sheet->sessionModel()->rowOf(id);
        EXPECT_GE(row, 0) << id.toStdString();
        return sheet->sessionModel()->entryAt(std::max(0, row));
    }
};

// How much of the running dot's green a row shows as painted now: the sum, over its pixels, of
// how far green stands above red and blue.
double greenShown(QListView* list, const QRect& row)
{
    const QImage image = list->viewport()->grab(row).toImage();
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey and blue pixels add nothing, so text and a blue mark do not count: (40, 200,
            // 90) adds 110, (120, 120, 120) adds 0.
            sum += std::max(0, c.green() - std::max(c.red(), c.blue()));
        }
    }
    return sum;
}

} // namespace

TEST(SessionsSheet, ListsTheTabAndClosesWhenARowIsChosen)
{
    SheetFixture f;
    auto* tabs = f.sheet->findChild<VorixSegmentedSelector*>("sessionTabs");
    ASSERT_NE(tabs, nullptr);
    QStringList labels;
    for (const auto& option : tabs->options())
        labels.append(option.label);
    // "trip" and "notes" are active topics and "digest" is a cron session. "old" is a topic too,
    // but its archived status decides its tab, so it is not counted under "My".
    EXPECT_EQ(labels, QStringList({ "My (2)", "Agent (1)", "Archived (1)" }));
    EXPECT_EQ(f.sheet->sessionModel()->rowCount(), 2);
    VorixTest::saveScreenshot(f.sheet, QStringLiteral("sessions-sheet"));

    f.sheet->selectEntry(f.entry("notes"));
    // Checked without waiting: the sheet closes within the call, while the controller's selection
    // may follow later.
    EXPECT_EQ(f.closes, 1);
    (void)QTest::qWaitFor(
        [&] { return f.server.controller->sessionListStore()->selectedSessionID() == "notes"; });
    EXPECT_EQ(f.server.controller->sessionListStore()->selectedSessionID(), "notes");
}

TEST(SessionsSheet, RunningDotsBreatheUnlessTheDesktopReducesMotionAndRowsSayTheirMarks)
{
    SheetFixture f;
    QListView* list = f.sheet->sessionList();
    const QRect notes
        = list->visualRect(f.sheet->sessionModel()->index(f.sheet->sessionModel()->rowOf("notes")));
    const QRect trip
        = list->visualRect(f.sheet->sessionModel()->index(f.sheet->sessionModel()->rowOf("trip")));
    ASSERT_TRUE(notes.isValid());
    EXPECT_EQ(greenShown(list, trip), 0) << "a session that does not run shows no dot";

    // "notes" runs: its dot, painted again and again while the sheet is shown, grows fainter
    // and stronger.
    double faintest = std::numeric_limits<double>::max();
    double strongest = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const double green = greenShown(list, notes);
            faintest = std::min(faintest, green);
            strongest = std::max(strongest, green);
            // One sample cannot pass, since it sets both bounds to the same value. With a
            // strongest of 1000, some sample must fall below 800.
            return strongest > 0 && faintest < strongest * 0.8;
        },
        60000))
        << "the running dot stood still at " << strongest;

    // The desktop asks for less motion: the dot stands still at its full strength, and breathes
    // again when the setting is withdrawn.
    DesktopMotionPreference::shared()->setReduceMotion(true);
    const double still = greenShown(list, notes);
    // Sampling may have missed the peak, so the still dot may exceed `strongest`; only a weaker
    // one fails.
    EXPECT_GE(still, strongest * 0.98);
    ASSERT_TRUE(VorixTest::runAnimationFrames(300));
    // Exact equality holds for doubles here because identical pixels give the identical sum.
    EXPECT_EQ(greenShown(list, notes), still);
    DesktopMotionPreference::shared()->setReduceMotion(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return greenShown(list, notes) < still * 0.8; }, 60000));
    f.sheet->hide();
    // No wait here: hiding the sheet must stop the pulse at once.
    EXPECT_FALSE(f.sheet->runningPulse()->isAnimating());

    // A row reads as it shows: colour name, emoji, title, running state.
    const auto name = [&](const QString& id) {
        const int row = f.sheet->sessionModel()->rowOf(id);
        return f.sheet->sessionModel()
            ->data(f.sheet->sessionModel()->index(row), Qt::AccessibleTextRole)
            .toString();
    };
    EXPECT_EQ(name("trip"), "Blue, ✈️, Trip to Lisbon");
    // Missing parts leave no empty place or stray comma: "notes" has neither colour nor emoji.
    EXPECT_EQ(name("notes"), "Reading notes, Session is actively running");
}

TEST(SessionsSheet, DeleteFromTheMenuAsksFirstAndRenameSendsTheTrimmedTitle)
{
    SheetFixture f;
    f.sheet->beginRename(f.entry("notes"));
    auto* field = f.sheet->renameSheet()->findChild<QLineEdit*>("renameField");
    field->setText("  Book notes \n");
    f.sheet->renameSheet()->findChild<QAbstractButton*>("confirmRename")->click();
    EXPECT_FALSE(f.sheet->renamingEntry());
    EXPECT_EQ(f.server.waitForMutations(1).last(),
        R"(PATCH /api/agent/sessions/notes {"title":"Book notes"})");
    // A pasted title longer than a plain one-line field holds goes whole.
    const QString pasted = QStringLiteral("Reading list ").repeated(3100);
    f.sheet->beginRename(f.entry("notes"));
    field = f.sheet->renameSheet()->findChild<QLineEdit*>("renameField");
    field->setFocus();
    // The paste must replace the old title, not add to it. The text is 13 × 3100 = 40300
    // characters, above QLineEdit's default limit of 32767.
    field->selectAll();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    f.sheet->renameSheet()->findChild<QAbstractButton*>("confirmRename")->click();
    EXPECT_EQ(f.server.waitForMutations(2).last(),
        QStringLiteral("PATCH /api/agent/sessions/notes {\"title\":\"%1\"}").arg(pasted.trimmed()));
    QMenu* menu = f.sheet->rowMenu(f.entry("trip"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>("copySessionID")->text(), "Copy Session ID (..trip)");
    menu->findChild<QAction*>("delete")->trigger();
    ASSERT_NE(f.sheet->deleteSheet(), nullptr);
    EXPECT_EQ(f.sheet->pendingDeletionEntry()->id, "trip");
    QTest::qWait(100);
    // Still just the two renames: choosing delete has sent nothing before the confirmation.
    EXPECT_EQ(f.server.mutations().size(), 2);
    f.sheet->deleteSheet()->findChild<QAbstractButton*>("confirmButton")->click();
    EXPECT_FALSE(f.sheet->pendingDeletionEntry());
    // Waits for two writes beyond the renames and compares only the last, so the DELETE must be
    // the final one.
    EXPECT_EQ(f.server.waitForMutations(4).last(), "DELETE /api/agent/sessions/trip");
    // The menu from rowMenu is the caller's to delete.
    delete menu;

    EXPECT_EQ(f.closes, 0);
}

TEST(SessionsSheet, CreateClosesTheSheetWhenItHasEnded)
{
    SheetFixture f(200);
    f.sheet->createSession();
    // The delayed reply keeps the first creation pending, so this second call must be ignored; the
    // single POST counted below shows it.
    f.sheet->createSession();
    EXPECT_TRUE(f.sheet->isCreatingSession());
    EXPECT_EQ(f.closes, 0);
    (void)QTest::qWaitFor([&] { return f.closes == 1; });
    EXPECT_EQ(f.closes, 1);
    int posts = 0;
    // The same path also serves the list's GET requests, so only POSTs are counted.
    for (const auto& r : f.server.backend.requests("/api/agent/sessions"))
        posts += r.method == "POST";
    EXPECT_EQ(posts, 1);
}

TEST(SessionsSheet, ReturnOpensTheCurrentRowAndNeverCreatesASession)
{
    SheetFixture f;
    f.sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet));
    QListView* list = f.sheet->sessionList();
    // The sheet opens on its rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }));

    // Return on a tab, then on the rows: a session opens, none is created.
    auto* tabs = f.sheet->findChild<VorixSegmentedSelector*>("sessionTabs");
    auto* tab = tabs->findChild<QAbstractButton*>();
    ASSERT_NE(tab, nullptr);
    tab->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tab, Qt::Key_Return);
    // Return on a tab must not fall through to the list and open a session.
    EXPECT_EQ(f.closes, 0);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(f.sheet->sessionModel()->index(f.sheet->sessionModel()->rowOf("notes")));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(f.closes, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.server.controller->sessionListStore()->selectedSessionID() == "notes"; }));
    // Leaves time for a stray creation to reach the backend before the log is read.
    QTest::qWait(100);
    int posts = 0;
    for (const auto& r : f.server.backend.requests("/api/agent/sessions"))
        posts += r.method == "POST";
    EXPECT_EQ(posts, 0);
}
