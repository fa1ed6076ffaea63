// The session emoji picker as a keyboard and a screen reader use it: real key events to the
// focused control, the accessible elements a reader walks and the focus events it is told, and
// what reaches the backend. Opened from the sessions sheet, as the compact layout does.
#include "SidebarBackend.h"

#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Sidebar/SessionEmojiGrid.h"
#include "VorixUI/Sidebar/SessionEmojiGridAccessible.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/VorixSessionEmojiPicker.h"

#include "support/ControlWalk.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What a reader is told takes the focus, as "section / name" for a cell, else the name.
QStringList* focusLog = nullptr;

QString describe(QAccessibleInterface* element)
{
    if (!element)
        return QStringLiteral("(none)");
    const QString name = element->text(QAccessible::Name);
    QAccessibleInterface* parent = element->parent();
    if (!element->object() && parent && element->role() == QAccessible::Button)
        return parent->text(QAccessible::Name) + QStringLiteral(" / ") + name;
    return name;
}

void recordFocus(QAccessibleEvent* event)
{
    if (focusLog && event->type() == QAccessible::Focus)
        focusLog->append(describe(event->accessibleInterface()));
}

class FocusEvents
{
public:
    FocusEvents()
    {
        SessionEmojiGridAccessible::setObserver(&recordFocus);
        focusLog = &m_log;
    }
    ~FocusEvents()
    {
        focusLog = nullptr;
        SessionEmojiGridAccessible::setObserver(nullptr);
    }
    // The last element told to have the focus, once the queued announcements went out.
    QString last()
    {
        QCoreApplication::processEvents();
        return m_log.isEmpty() ? QString() : m_log.last();
    }

private:
    QStringList m_log;
};

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("nothing");
    const QString name = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
    return name.isEmpty() ? QString::fromLatin1(focus->metaObject()->className()) : name;
}

// Whether the keyboard comes to `control` (at once, or once the window system has delivered
// what it still holds: on a busy machine a window's activation may come late).
bool focusComesTo(QWidget* control)
{
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 60000);
}

// A key pressed on `control` once the keyboard is there: the step before moved it there.
void pressAt(QWidget* control, int key, Qt::KeyboardModifiers modifiers = {})
{
    ASSERT_TRUE(focusComesTo(control)) << "the keyboard is on " << focusName().toStdString();
    QTest::keyClick(control, Qt::Key(key), modifiers);
}

// The control the keyboard moves to from `from`.
QWidget* focusAfter(QWidget* from)
{
    const bool moved = QTest::qWaitFor(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget() != from; }, 60000);
    return moved ? QApplication::focusWidget() : nullptr;
}

struct PickerFixture
{
    SidebarBackend server { {
        { "trip", "Trip to Lisbon", "topic", "active", 5, 3, "✈️", "blue" },
        { "notes", "Reading notes", "topic", "active", 60, 1 },
    } };
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    QPointer<SessionsSheet> sheet;

    PickerFixture()
    {
        SessionEmojiFrequencyStore counts(defaults);
        counts.record(QStringLiteral("🚀"));
        counts.record(QStringLiteral("🚀"));
        counts.record(QStringLiteral("🎉"));
        sheet = new SessionsSheet(model.get(), server.controller.get(), defaults, {});
        sheet->open();
        // The sheet takes the keyboard before the picker opens over it, not while it is open.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    }
    ~PickerFixture() { delete sheet.data(); }

    VorixSessionEmojiPicker* open(const QString& sessionID)
    {
        const SidebarSessionListModel* rows = sheet->sessionModel();
        sheet->browseEmoji(rows->entryAt(rows->rowOf(sessionID)));
        VorixSessionEmojiPicker* picker = sheet->emojiPicker();
        EXPECT_NE(picker, nullptr);
        if (picker) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
        }
        return picker;
    }
};

// The accessible element of a grid's cell by section title and emoji.
QAccessibleInterface* cellElement(
    SessionEmojiGrid* grid, const QString& section, const QString& emoji)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(grid);
    for (int s = 0; face && s < face->childCount(); ++s) {
        QAccessibleInterface* group = face->child(s);
        if (group->text(QAccessible::Name) != section)
            continue;
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->text(QAccessible::Name) == emoji)
                return group->child(i);
        }
    }
    return nullptr;
}

QStringList sectionNames(SessionEmojiGrid* grid)
{
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(grid);
    for (int s = 0; s < face->childCount(); ++s)
        names.append(face->child(s)->text(QAccessible::Name));
    return names;
}

} // namespace

TEST(SessionEmojiPicker, TheGridPicksByKeyboardAndReadsEveryCell)
{
    FocusEvents told;
    PickerFixture f;
    VorixSessionEmojiPicker* picker = f.open("trip");
    ASSERT_NE(picker, nullptr);
    SessionEmojiGrid* grid = picker->grid();
    const QString frequent = QStringLiteral("Frequently used");
    const QString smileys = QStringLiteral("Smileys & Emotion");

    // The keyboard starts in the search field; Tab passes the hidden clear button to the grid,
    // whose first cell in view is the one the reader is told about.
    auto* search = picker->findChild<QLineEdit*>();
    pressAt(search, Qt::Key_Tab);
    ASSERT_TRUE(focusComesTo(grid)) << focusName().toStdString();
    EXPECT_EQ(told.last(), frequent + " / 🚀");

    // The reader sees the sections by their titles (as written, not in the header's capitals)
    // and each cell as a button named by its emoji, described in words.
    const QStringList sections = sectionNames(grid);
    ASSERT_GE(sections.size(), 3);
    EXPECT_EQ(sections.mid(0, 3), QStringList({ frequent, smileys, "People & Body" }));
    QAccessibleInterface* grinning = cellElement(grid, smileys, "😀");
    ASSERT_NE(grinning, nullptr);
    EXPECT_EQ(grinning->role(), QAccessible::Button);
    EXPECT_EQ(grinning->text(QAccessible::Description), "grinning face");
    EXPECT_FALSE(grinning->state().offscreen);
    ASSERT_NE(grinning->actionInterface(), nullptr);
    EXPECT_TRUE(grinning->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    // The session's own emoji reads as checked; its copy in a far section is off screen.
    QAccessibleInterface* plane = cellElement(grid, "Travel & Places", "✈️");
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(plane->state().checked);
    EXPECT_FALSE(grinning->state().checked);
    EXPECT_TRUE(plane->state().offscreen);
    EXPECT_EQ(cellElement(grid, "Flags", "🇵🇹")->text(QAccessible::Description), "Portugal");

    // The arrows move across the grid and from one section into the next, each move told.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString reached;
    } walk[] = {
        { Qt::Key_Right, {}, frequent + " / 🎉" },
        { Qt::Key_Right, {}, smileys + " / 😀" },
        { Qt::Key_Left, {}, frequent + " / 🎉" },
        { Qt::Key_Down, {}, smileys + " / 😃" },
        { Qt::Key_End, {}, smileys + " / 😂" },
        { Qt::Key_Down, {}, smileys + " / 😍" },
        { Qt::Key_Home, {}, smileys + " / 🙂" },
        { Qt::Key_Up, {}, smileys + " / 😀" },
        { Qt::Key_Up, {}, frequent + " / 🚀" },
        { Qt::Key_Left, {}, frequent + " / 🚀" },
    };
    for (const auto& step : walk) {
        pressAt(grid, step.key, step.modifiers);
        EXPECT_EQ(told.last(), step.reached) << step.key;
        EXPECT_EQ(describe(QAccessible::queryAccessibleInterface(grid)->focusChild()), step.reached)
            << step.key;
    }
    // Up from the first row goes back to the search field; Down comes back to the same cell.
    pressAt(grid, Qt::Key_Up);
    EXPECT_TRUE(focusComesTo(search)) << focusName().toStdString();
    pressAt(search, Qt::Key_Down);
    EXPECT_TRUE(focusComesTo(grid)) << focusName().toStdString();
    EXPECT_EQ(told.last(), frequent + " / 🚀");
    // The last cell of the list comes into view when reached.
    pressAt(grid, Qt::Key_End, Qt::ControlModifier);
    const QStringList all = sectionNames(grid);
    EXPECT_TRUE(told.last().startsWith(all.last() + " / ")) << told.last().toStdString();
    QAccessibleInterface* last = QAccessible::queryAccessibleInterface(grid)->focusChild();
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->state().offscreen);
    EXPECT_TRUE(last->state().focused);
    pressAt(grid, Qt::Key_PageUp);
    EXPECT_NE(told.last(), describe(last));
    VorixTest::saveScreenshot(picker, QStringLiteral("emoji-picker-keyboard"));

    // Tab reaches the category tabs; a tab pressed from the keyboard takes the keyboard to the
    // first cell of its section, scrolled to the top.
    pressAt(grid, Qt::Key_Tab);
    QWidget* firstTab = focusAfter(grid);
    ASSERT_NE(firstTab, nullptr);
    pressAt(firstTab, Qt::Key_Tab);
    QWidget* tab = focusAfter(firstTab);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->objectName(), "tab_people");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tab)->text(QAccessible::Name), "People & Body");
    pressAt(tab, Qt::Key_Space);
    EXPECT_TRUE(focusComesTo(grid)) << focusName().toStdString();
    EXPECT_EQ(told.last(), "People & Body / 👋");
    EXPECT_EQ(picker->scrollTarget(), "people");
    const QRect first = *grid->cellRect("people", 0);
    EXPECT_TRUE(grid->viewport()->rect().contains(first));
    EXPECT_LT(first.top(), 60) << "the section's header is at the top";

    // Return picks the current cell: it is counted, sent, and the picker goes.
    pressAt(grid, Qt::Key_Right);
    EXPECT_EQ(told.last(), "People & Body / 🤚");
    pressAt(grid, Qt::Key_Return);
    EXPECT_EQ(f.server.waitForMutations(1),
        QStringList({ R"(PATCH /api/agent/sessions/trip {"emoji":"🤚"})" }));
    EXPECT_EQ(f.sheet->emojiFrequencyStore()->counts().value("🤚"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.sheet->emojiPicker(); }));
}

TEST(SessionEmojiPicker, SpacePicksAndTypingOnTheGridSearches)
{
    FocusEvents told;
    PickerFixture f;
    VorixSessionEmojiPicker* picker = f.open("notes");
    ASSERT_NE(picker, nullptr);
    auto* search = picker->findChild<QLineEdit*>();
    SessionEmojiGrid* grid = picker->grid();
    // Down from the search field enters the results; a letter typed there goes on searching.
    pressAt(search, Qt::Key_Down);
    ASSERT_TRUE(focusComesTo(grid)) << focusName().toStdString();
    QTest::keyClicks(grid, QStringLiteral("rocket"));
    EXPECT_TRUE(focusComesTo(search)) << focusName().toStdString();
    EXPECT_EQ(search->text(), "rocket");
    // The astronaut has a rocket among its characters; the rocket itself is in the next section.
    pressAt(search, Qt::Key_Down);
    EXPECT_EQ(told.last(), "People & Body / 🧑‍🚀");
    pressAt(grid, Qt::Key_Down);
    EXPECT_EQ(told.last(), "Travel & Places / 🚀");
    pressAt(grid, Qt::Key_Space);
    EXPECT_EQ(f.server.waitForMutations(1),
        QStringList({ R"(PATCH /api/agent/sessions/notes {"emoji":"🚀"})" }));
    EXPECT_EQ(f.sheet->emojiFrequencyStore()->counts().value("🚀"), 3);
}

// While a search is in force only the matching sections show, the most used ones among them
// too; the clear button (named apart from the picker's close) brings everything back.
TEST(SessionEmojiPicker, ASearchHidesTheMostUsedAndClearingBringsThemBack)
{
    PickerFixture f;
    VorixSessionEmojiPicker* picker = f.open("trip");
    ASSERT_NE(picker, nullptr);
    SessionEmojiGrid* grid = picker->grid();
    auto* search = picker->findChild<QLineEdit*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search; }));
    EXPECT_EQ(sectionNames(grid).value(0), "Frequently used");

    // The rocket is among the most used, yet while searching only the categories list it.
    QTest::keyClicks(search, QStringLiteral("rocket"));
    EXPECT_EQ(sectionNames(grid), QStringList({ "People & Body", "Travel & Places" }));
    QTest::keyClicks(search, QStringLiteral("  "));
    EXPECT_EQ(sectionNames(grid), QStringList({ "People & Body", "Travel & Places" }));
    QAccessibleInterface* rocket = cellElement(grid, "Travel & Places", "🚀");
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->text(QAccessible::Description), "rocket");
    VorixTest::saveScreenshot(picker, QStringLiteral("emoji-picker-searching"));

    // No match: the grid says so to a reader too.
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("zzzz"));
    EXPECT_TRUE(sectionNames(grid).isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grid)->text(QAccessible::Description),
        "No emojis match your search");

    // Tab from the field reaches the clear button, which is not named like the close button.
    pressAt(search, Qt::Key_Tab);
    auto* clear = qobject_cast<QAbstractButton*>(focusAfter(search));
    ASSERT_NE(clear, nullptr);
    const QString clearName = QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name);
    EXPECT_EQ(clearName, "Clear search");
    auto* close = picker->findChild<QAbstractButton*>("closePicker");
    EXPECT_NE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), clearName);
    pressAt(clear, Qt::Key_Space);
    EXPECT_EQ(search->text(), "");
    EXPECT_TRUE(focusComesTo(search)) << focusName().toStdString();
    EXPECT_EQ(
        sectionNames(grid).mid(0, 2), QStringList({ "Frequently used", "Smileys & Emotion" }));
}

// Tab and Shift+Tab walk one chain through the whole picker, each the other reversed: from the
// search field through the grid and the category tabs, round to "No emoji" and "Close" in the
// title bar, and back to the search field.
TEST(SessionEmojiPicker, TabAndShiftTabWalkOneChainBothWays)
{
    PickerFixture f;
    VorixSessionEmojiPicker* picker = f.open("trip");
    ASSERT_NE(picker, nullptr);
    auto* search = picker->findChild<QLineEdit*>();
    ASSERT_TRUE(focusComesTo(search)) << focusName().toStdString();
    const auto walk = [&](Qt::KeyboardModifiers modifiers) {
        QStringList stops { focusName() };
        QWidget* at = search;
        do {
            pressAt(at, Qt::Key_Tab, modifiers);
            at = focusAfter(at);
            if (!at || !picker->isAncestorOf(at))
                break;
            stops.append(focusName());
        } while (at != search && stops.size() < 40);
        return stops;
    };
    const QStringList forwards = walk({});
    QStringList backwards = walk(Qt::ShiftModifier);
    ASSERT_EQ(forwards.last(), forwards.first()) << forwards.join(u'|').toStdString();
    EXPECT_TRUE(forwards.contains(QStringLiteral("No emoji"))) << forwards.join(u'|').toStdString();
    EXPECT_TRUE(forwards.contains(QStringLiteral("Close"))) << forwards.join(u'|').toStdString();
    EXPECT_TRUE(forwards.contains(QStringLiteral("Emoji"))) << "the grid";
    EXPECT_TRUE(forwards.contains(QStringLiteral("Flags"))) << "the last category tab";
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards)
        << backwards.join(u'|').toStdString() << " against " << forwards.join(u'|').toStdString();
}

// "No emoji" in the picker removes the session's emoji and counts nothing; Escape only closes.
TEST(SessionEmojiPicker, NoEmojiRemovesTheEmojiAndEscapeOnlyCloses)
{
    PickerFixture f;
    VorixSessionEmojiPicker* picker = f.open("trip");
    ASSERT_NE(picker, nullptr);
    pressAt(picker->findChild<QLineEdit*>(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.sheet->emojiPicker(); }));
    picker = f.open("trip");
    ASSERT_NE(picker, nullptr);
    auto* remove = picker->findChild<QAbstractButton*>("removeEmoji");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name), "No emoji");
    // Back from the search field to the remove button, then pressed.
    auto* search = picker->findChild<QLineEdit*>();
    pressAt(search, Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* close = focusAfter(search);
    ASSERT_NE(close, nullptr);
    pressAt(close, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(focusComesTo(remove)) << focusName().toStdString();
    pressAt(remove, Qt::Key_Space);
    EXPECT_EQ(f.server.waitForMutations(1),
        QStringList({ R"(PATCH /api/agent/sessions/trip {"emoji":null})" }));
    EXPECT_EQ(f.sheet->emojiFrequencyStore()->counts().size(), 2);
}

// A pick on its way makes a picker opened for the same session meanwhile busy: its grid and its
// remove button take no press, which a reader reads as unavailable, and nothing more goes out;
// once the pick ended they are live again.
TEST(SessionEmojiPicker, APickerOpenedWhileAPickIsOnItsWayIsBusyUntilItEnded)
{
    PickerFixture f;
    ControlWalk::WriteGate gate;
    f.server.backend.routePrefix(
        "PATCH", "/api/agent/sessions/", [&gate](const auto&) { return gate.pass(); });
    const auto patches = [&] {
        int count = 0;
        for (const VorixTest::RecordedRequest& request : f.server.backend.requests())
            count += request.method == "PATCH";
        return count;
    };
    const auto unavailable = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->state().disabled;
    };
    VorixSessionEmojiPicker* first = f.open("trip");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(unavailable(first->grid()));
    first->pick(QStringLiteral("🚀"));
    ASSERT_TRUE(ControlWalk::heldEventually([&] { return gate.held() == 1; }));

    QPointer<VorixSessionEmojiPicker> again = f.open("trip");
    ASSERT_TRUE(again);
    QPointer<QAbstractButton> remove
        = again->findChild<QAbstractButton*>(QStringLiteral("removeEmoji"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(unavailable(again->grid()));
    EXPECT_TRUE(unavailable(remove));
    again->pick(QStringLiteral("🎉"));
    remove->click();
    ASSERT_TRUE(again) << "a pick while busy closed the picker";

    gate.setOpen(true);
    ASSERT_TRUE(ControlWalk::heldEventually([&] { return gate.held() == 0; }));
    EXPECT_TRUE(ControlWalk::heldEventually([&] {
        return again && !unavailable(again->grid()) && !unavailable(remove);
    })) << "live again";
    EXPECT_EQ(patches(), 1);
}
