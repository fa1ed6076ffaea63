#include "SidebarBackend.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionEmojiGrid.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/VorixSessionEmojiPicker.h"

#include "support/Screenshot.h"
#include "support/SessionListAnswer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <utility>

using Session = SidebarBackend::Session;
using SidebarSessionFactory::Entry;

namespace {

QList<Session> manySessions()
{
    QList<Session> sessions = {
        { "main-1", "Main", "main", "active", 2, 12, "💬" },
        { "trip", "Trip to Lisbon: flights, hotels and a day in Sintra", "topic", "active", 5, 3,
            "✈️", "blue" },
        { "budget", "Quarterly budget review", "topic", "active", 90, 7, "", "green", true },
        { "digest", "Morning digest", "cron", "active", 300, 1 },
        { "task-1", "Refactor the importer", "agent_task", "active", 20, 2, "", "", true },
        { "old", "Old notes", "topic", "archived", 60 * 24 * 40, 4, "", "gray" },
    };
    for (int i = 0; i < 24; ++i)
        sessions.append(
            { QStringLiteral("s%1").arg(i), QStringLiteral("Session number %1").arg(i), "topic",
                "active", 60 * (i + 3), i % 5, i % 4 == 0 ? "📌" : "", i % 3 == 0 ? "orange" : "" });
    return sessions;
}

// A sidebar as the shell builds it, over the loopback backend.
struct SidebarFixture
{
    SidebarBackend server;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    std::unique_ptr<SessionEmojiFrequencyStore> emojis {
        std::make_unique<SessionEmojiFrequencyStore>(defaults)
    };
    int toggles = 0;
    std::unique_ptr<DesktopSidebar> sidebar;

    explicit SidebarFixture(const QList<Session>& sessions, int createDelayMs = 0,
        std::chrono::milliseconds listDeadline = Vorix::RequestDispatch::userWaitDeadline)
        : server(sessions, createDelayMs, listDeadline)
    {
        sidebar = std::make_unique<DesktopSidebar>(
            model.get(), server.controller.get(), auth.get(), emojis.get(), [this] { ++toggles; });
        sidebar->resize(274, 760);
        sidebar->show();
        QTest::qWait(20);
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        return sidebar->findChild<T*>(QString::fromLatin1(name));
    }
    Entry entry(const QString& id) const
    {
        const int row = sidebar->sessionModel()->rowOf(id);
        EXPECT_GE(row, 0) << id.toStdString();
        return sidebar->sessionModel()->entryAt(std::max(0, row));
    }
    QStringList rows() const
    {
        QStringList ids;
        for (const Entry& e : sidebar->sessionModel()->entries())
            ids.append(e.id);
        return ids;
    }
    QPoint rowCenter(const QString& id) const
    {
        return sidebar->sessionList()
            ->visualRect(sidebar->sessionModel()->index(sidebar->sessionModel()->rowOf(id)))
            .center();
    }
};

QStringList actionNames(QMenu* menu)
{
    QStringList names;
    for (QAction* action : menu->actions())
        names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

} // namespace

TEST(DesktopSidebar, ShowsTabsCountsAndTheSelectedTabsRows)
{
    SidebarFixture f(manySessions());
    EXPECT_EQ(f.child<QLabel>("sessionsCount")->text(), "Sessions (30)");
    EXPECT_EQ(f.child<QAbstractButton>("tab_my")->text(), "My (27)");
    EXPECT_EQ(f.child<QAbstractButton>("tab_agent")->text(), "Agent (2)");
    EXPECT_EQ(f.child<QAbstractButton>("tab_archived")->text(), "Archived (1)");
    EXPECT_TRUE(f.child<QAbstractButton>("tab_my")->isChecked());
    EXPECT_EQ(f.rows().mid(0, 4), QStringList({ "main-1", "trip", "budget", "s0" }));

    QTest::mouseClick(f.child<QAbstractButton>("tab_agent"), Qt::LeftButton);
    EXPECT_EQ(
        f.server.controller->sessionListStore()->selectedSidebarTab(), SidebarSessionTab::agent);
    EXPECT_EQ(f.rows(), QStringList({ "task-1", "digest" }));
    EXPECT_TRUE(f.child<QAbstractButton>("tab_agent")->isChecked());
    EXPECT_FALSE(f.child<QAbstractButton>("tab_my")->isChecked());
    QTest::mouseClick(f.child<QAbstractButton>("tab_my"), Qt::LeftButton);

    // Hovering a row shows its meta text; the tooltip carries it too.
    QTest::mouseMove(f.sidebar->sessionList()->viewport(), f.rowCenter("trip"));
    EXPECT_EQ(f.sidebar->hoveredSessionID(), "trip");
    EXPECT_EQ(f.sidebar->sessionModel()->index(1).data(Qt::ToolTipRole).toString(), "5m / 3r");
    VorixTest::saveScreenshot(f.sidebar.get(), QStringLiteral("sidebar-many-sessions"));
}

// A title holding direction controls and invisible characters reads as it is stored: a row
// titled "Invoice <right-to-left override>fdp.exe" paints and reads exactly as one titled
// "Invoice fdp.exe", never as "Invoice exe.pdf".
TEST(DesktopSidebar, ATitleReadsInTheOrderItIsStored)
{
    // The first row is the open one: the rows compared are all drawn alike.
    SidebarFixture f({ { "main-1", "Main", "main", "active", 1, 1 },
        { "plain", "Invoice fdp.exe", "topic", "active", 5, 3 },
        { "hidden", QStringLiteral("Invoice \u202Efdp.exe\u200B\u2066"), "topic", "active", 5, 3 },
        { "rtl", QStringLiteral("Invoice \u202Efdp.exe and more"), "topic", "active", 5, 3 },
        { "marked", QStringLiteral("Invo\u200Bice fdp\u2067.exe and more"), "topic", "active", 5,
            3 } });
    QListView* list = f.sidebar->sessionList();
    const auto rowImage = [&](const char* id) {
        const QRect rect = list->visualRect(
            f.sidebar->sessionModel()->index(f.sidebar->sessionModel()->rowOf(id)));
        return list->viewport()->grab(rect).toImage();
    };
    EXPECT_EQ(rowImage("hidden"), rowImage("plain"));
    EXPECT_EQ(rowImage("marked"), rowImage("rtl"));
    VorixTest::saveScreenshot(f.sidebar.get(), QStringLiteral("sidebar-direction-controls"));

    QAccessibleInterface* listFace = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listFace, nullptr);
    QStringList names;
    for (int i = 0; i < listFace->childCount(); ++i) {
        if (QAccessibleInterface* child = listFace->child(i))
            names.append(child->text(QAccessible::Name));
    }
    EXPECT_EQ(names.count(QStringLiteral("Invoice fdp.exe")), 2) << names.join(" | ").toStdString();
    EXPECT_EQ(names.count(QStringLiteral("Invoice fdp.exe and more")), 2)
        << names.join(" | ").toStdString();
}

TEST(DesktopSidebar, EmptyListShowsThePlaceholderAndAHint)
{
    SidebarFixture f({});
    EXPECT_EQ(f.rows(), QStringList({ "home" }));
    EXPECT_EQ(f.child<QLabel>("sessionsCount")->text(), "Sessions (0)");
    EXPECT_EQ(f.child<QAbstractButton>("tab_archived")->text(), "Archived (0)");
    EXPECT_TRUE(f.child<QWidget>("emptySessions")->isVisible());
    EXPECT_FALSE(f.child<QWidget>("loadingSessions")->isVisible());
    // The placeholder offers no menu and selects nothing, but leaves the detached settings.
    EXPECT_EQ(f.sidebar->sessionMenu(f.entry("home")), nullptr);
    f.model->navigate(AppRoute::settings(SettingsCategory::about));
    QTest::mouseClick(
        f.sidebar->sessionList()->viewport(), Qt::LeftButton, {}, f.rowCenter("home"));
    EXPECT_EQ(f.model->route().kind(), AppRoute::Kind::dashboard);
    EXPECT_FALSE(f.server.controller->sessionListStore()->selectedSessionID());
    VorixTest::saveScreenshot(f.sidebar.get(), QStringLiteral("sidebar-empty"));
}

TEST(DesktopSidebar, RowTapSelectsAndFocusesTheComposer)
{
    SidebarFixture f(manySessions());
    const QUuid token = f.server.controller->composerStore()->composerFocusToken();
    QTest::mouseClick(
        f.sidebar->sessionList()->viewport(), Qt::LeftButton, {}, f.rowCenter("budget"));
    (void)QTest::qWaitFor(
        [&] { return f.server.controller->composerStore()->composerFocusToken() != token; });
    EXPECT_EQ(f.server.controller->sessionListStore()->selectedSessionID(), "budget");
    EXPECT_NE(f.server.controller->composerStore()->composerFocusToken(), token);
}

TEST(DesktopSidebar, RowMenusFollowTheEntryKind)
{
    SidebarFixture f(manySessions());
    const QStringList full
        = { "color", "-", "emoji", "-", "rename", "-", "archiveToggle", "-", "delete" };
    EXPECT_EQ(f.sidebar->sessionMenu(f.entry("main-1")), nullptr);
    QMenu* menu = f.sidebar->sessionMenu(f.entry("trip"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionNames(menu), full);
    EXPECT_EQ(menu->findChild<QAction*>("archiveToggle")->text(), "Archive");
    menu->popup(f.sidebar->mapToGlobal(f.rowCenter("trip")));
    QTest::qWait(30);
    VorixTest::saveScreenshot(menu, QStringLiteral("sidebar-context-menu"));
    menu->close();

    f.sidebar->setHasTrivaneModules(true);
    QMenu* mainMenu = f.sidebar->sessionMenu(f.entry("main-1"));
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_EQ(actionNames(mainMenu), QStringList({ "copySessionID" }));
    EXPECT_EQ(mainMenu->actions().first()->text(), "Copy Session ID (..in-1)");
    delete mainMenu;

    // Archiving from the menu goes to the backend for the row as it was shown.
    QMenu* archive = f.sidebar->sessionMenu(f.entry("trip"));
    archive->findChild<QAction*>("archiveToggle")->trigger();
    EXPECT_EQ(
        f.server.waitForMutations(1), QStringList({ "POST /api/agent/sessions/trip/archive" }));
    delete archive;
}

TEST(DesktopSidebar, ColourAndEmojiSubmenusChangeTheSession)
{
    SidebarFixture f(manySessions());
    QMenu* menu = f.sidebar->sessionMenu(f.entry("trip"));
    auto* colors = menu->findChild<QMenu*>("colorMenu");
    ASSERT_NE(colors, nullptr);
    QStringList texts;
    for (QAction* a : colors->actions())
        texts.append(a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(texts,
        QStringList({ "No color", "Red", "Orange", "Yellow", "Green", "Blue*", "Purple", "Gray" }));
    colors->actions().at(1)->trigger();
    auto* emojis = menu->findChild<QMenu*>("emojiMenu");
    ASSERT_NE(emojis, nullptr);
    texts.clear();
    for (QAction* a : emojis->actions())
        texts.append(a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(texts, QStringList({ "No emoji", "✈️*", "Browse all emojis…" }));
    emojis->actions().at(0)->trigger();
    // Two independent changes: they may reach the backend in either order.
    QStringList sent = f.server.waitForMutations(2);
    sent.sort();
    EXPECT_EQ(sent,
        QStringList({ R"(PATCH /api/agent/sessions/trip {"color_label":"red"})",
            R"(PATCH /api/agent/sessions/trip {"emoji":null})" }));
    EXPECT_TRUE(f.emojis->counts().isEmpty());
    delete menu;
}

// A row reads what it shows, in its order: the colour's name, the emoji itself, the title and
// the running state. The row menu's emoji submenu shows each emoji once, not as an image and again
// as text beside it.
TEST(DesktopSidebar, ARowReadsItsEmojiAndTheEmojiMenuShowsEachOnce)
{
    SidebarFixture f(manySessions());
    QAccessibleInterface* listFace
        = QAccessible::queryAccessibleInterface(f.sidebar->sessionList());
    ASSERT_NE(listFace, nullptr);
    QStringList names;
    for (int i = 0; i < listFace->childCount(); ++i) {
        if (QAccessibleInterface* child = listFace->child(i))
            names.append(child->text(QAccessible::Name));
    }
    for (const QString& read : { QStringLiteral("💬, Main"),
             QStringLiteral("Blue, ✈️, Trip to Lisbon: flights, hotels and a day in Sintra"),
             QStringLiteral("Green, Quarterly budget review, Session is actively running"),
             QStringLiteral("Session number 1"), QStringLiteral("Orange, 📌, Session number 0") })
        EXPECT_TRUE(names.contains(read))
            << read.toStdString() << " among " << names.join(" | ").toStdString();

    // An emoji is the backend's text: one that is no emoji at all (a megabyte of them, a
    // direction override) reads as far as its badge shows it, without the override.
    SidebarSessionListModel odd(false);
    Entry oddEntry;
    oddEntry.id = QStringLiteral("odd");
    oddEntry.title = QStringLiteral("Odd");
    oddEntry.emoji = QStringLiteral("\u202E") + QStringLiteral("🙃").repeated(500'000);
    odd.setEntries({ oddEntry });
    const QString read = odd.data(odd.index(0), Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(read.startsWith(QStringLiteral("🙃🙃"))) << read.left(20).toStdString();
    EXPECT_TRUE(read.endsWith(QStringLiteral(", Odd")));
    EXPECT_LT(read.size(), 2000);

    // The apple, much used, is offered in the submenu: drawn once in its row.
    f.emojis->record(QStringLiteral("🍎"));
    QMenu* menu = f.sidebar->sessionMenu(f.entry("trip"));
    auto* emojis = menu->findChild<QMenu*>("emojiMenu");
    ASSERT_NE(emojis, nullptr);
    QAction* apple = nullptr;
    for (QAction* action : emojis->actions())
        if (action->text() == QStringLiteral("🍎"))
            apple = action;
    ASSERT_NE(apple, nullptr);
    emojis->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(emojis));
    const QRect row = emojis->actionGeometry(apple);
    const QImage image = emojis->grab(row).toImage();
    // The stretches of the row's width where something red is drawn.
    int stretches = 0;
    int sinceRed = image.width();
    for (int x = 0; x < image.width(); ++x) {
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y) {
            const QColor c = image.pixelColor(x, y);
            red = c.hsvSaturation() > 120 && c.value() > 80 && (c.hue() < 20 || c.hue() > 340);
        }
        if (red && sinceRed > 4)
            ++stretches;
        sinceRed = red ? 0 : sinceRed + 1;
    }
    VorixTest::saveScreenshot(emojis, QStringLiteral("sidebar-emoji-submenu"));
    EXPECT_EQ(stretches, 1) << "the apple is drawn " << stretches << " times";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(emojis)
                  ->child(int(emojis->actions().indexOf(apple)))
                  ->text(QAccessible::Name),
        QStringLiteral("🍎"));
    emojis->close();
    delete menu;
}

TEST(DesktopSidebar, RenameInPlaceSendsOnceWhateverEndsIt)
{
    enum class End { returnKey, focusLoss, escape };
    const struct
    {
        End end;
        const char* typed;
        QStringList sent;
    } cases[] = {
        { End::returnKey, "  Lisbon  ",
            { R"(PATCH /api/agent/sessions/trip {"title":"Lisbon"})" } },
        { End::focusLoss, "Porto", { R"(PATCH /api/agent/sessions/trip {"title":"Porto"})" } },
        { End::escape, "Faro", {} },
        { End::returnKey, "   ", {} },
    };
    for (const auto& c : cases) {
        SidebarFixture f(manySessions());
        const Entry trip = f.entry("trip");
        f.sidebar->beginRename(trip);
        QLineEdit* field = f.sidebar->renameField();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isVisible());
        EXPECT_EQ(field->text(), trip.title);
        // A click on the row being renamed does not select it.
        QTest::mouseClick(f.sidebar->sessionList()->viewport(), Qt::LeftButton, {},
            QPoint(2, f.rowCenter("trip").y()));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        if (c.end == End::returnKey)
            QTest::keyClick(field, Qt::Key_Return);
        else if (c.end == End::escape)
            QTest::keyClick(field, Qt::Key_Escape);
        else
            f.child<QAbstractButton>("tab_agent")->setFocus();
        // Whatever comes after (the field losing focus, a second Return) changes nothing.
        f.sidebar->sessionList()->setFocus();
        EXPECT_FALSE(f.sidebar->renameState().renamingSessionID()) << c.typed;
        EXPECT_FALSE(field->isVisible());
        EXPECT_EQ(f.server.waitForMutations(int(c.sent.size()), 300), c.sent) << c.typed;
        EXPECT_NE(f.server.controller->sessionListStore()->selectedSessionID(), "trip");
    }
}

TEST(DesktopSidebar, DeleteAsksFirst)
{
    SidebarFixture f(manySessions());
    f.sidebar->requestDeletion(f.entry("s1"));
    EXPECT_EQ(f.sidebar->pendingDeletionSessionID(), "s1");
    VorixSheet* sheet = f.sidebar->deleteConfirmation();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Delete this session?");
    VorixTest::saveScreenshot(sheet, QStringLiteral("sidebar-delete-confirmation"));
    sheet->findChild<QAbstractButton*>("cancelButton")->click();
    EXPECT_FALSE(f.sidebar->pendingDeletionSessionID());
    QTest::qWait(100);
    EXPECT_TRUE(f.server.mutations().isEmpty());

    f.sidebar->requestDeletion(f.entry("s1"));
    f.sidebar->deleteConfirmation()->findChild<QAbstractButton*>("confirmButton")->click();
    EXPECT_FALSE(f.sidebar->pendingDeletionSessionID());
    // The controller archives before it deletes.
    EXPECT_EQ(f.server.waitForMutations(2).last(), "DELETE /api/agent/sessions/s1");
}

TEST(DesktopSidebar, ASecondCreateWhileOneRunsDoesNothing)
{
    SidebarFixture f(manySessions(), 300);
    auto* button = f.child<QAbstractButton>("newSession");
    button->click();
    EXPECT_TRUE(f.sidebar->isCreatingSession());
    f.sidebar->createSession();
    EXPECT_TRUE(f.child<QWidget>("creatingSession")->isVisible());
    (void)QTest::qWaitFor([&] { return !f.sidebar->isCreatingSession(); }, 60000);
    EXPECT_TRUE(button->isEnabled());
    int posts = 0;
    for (const auto& r : f.server.backend.requests("/api/agent/sessions"))
        posts += r.method == "POST";
    EXPECT_EQ(posts, 1);
}

TEST(DesktopSidebar, EmojiPickerOpensBesideTheRowAndSetsTheEmoji)
{
    SidebarFixture f(manySessions());
    f.emojis->record("🚀");
    f.sidebar->openEmojiPicker(f.entry("trip"));
    VorixSessionEmojiPicker* picker = f.sidebar->emojiPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(f.sidebar->emojiPickerSession()->id, "trip");
    EXPECT_EQ(f.sidebar->emojiPickerAnchorRect(), *f.sidebar->rowFrame("trip"));
    QTest::qWait(30);
    VorixTest::saveScreenshot(picker, QStringLiteral("sidebar-emoji-picker"));
    picker->setSearchQuery("grinning");
    VorixTest::saveScreenshot(picker, QStringLiteral("sidebar-emoji-picker-search"));
    picker->pick("😀");
    EXPECT_EQ(f.emojis->counts().value("😀"), 1);
    EXPECT_FALSE(f.sidebar->emojiPickerSession());
    EXPECT_EQ(f.server.waitForMutations(1),
        QStringList({ R"(PATCH /api/agent/sessions/trip {"emoji":"😀"})" }));
}

TEST(DesktopSidebar, StatusRowAndFooterFollowTheSignIn)
{
    SidebarFixture f({});
    const QString host = QUrl(f.auth->state().baseURL).host();
    ASSERT_TRUE(f.auth->state().authenticated);
    EXPECT_EQ(f.child<QLabel>("backendHost")->text(), host.isEmpty() ? "\u2014" : host);
    EXPECT_EQ(f.child<QLabel>("statusText")->text(),
        f.auth->state().baseURL.isEmpty() ? "Not yet" : "Running");
    EXPECT_NE(f.child<QWidget>("moon.zzz.fill"), nullptr);
    f.model->navigate(AppRoute::settings(SettingsCategory::language));
    f.model->returnToSessionAnchoredRoute();
    f.child<QAbstractButton>("openSettings")->click();
    EXPECT_EQ(f.model->route(), AppRoute::settings(SettingsCategory::language));
    f.child<QAbstractButton>("collapseSidebar")->click();
    EXPECT_EQ(f.toggles, 1);
    // The footer holds only the settings button: signing out is in the settings.
    EXPECT_EQ(f.child<QAbstractButton>("signOut"), nullptr);
    const QList<QAbstractButton*> footerButtons
        = f.child("accountFooter")->findChildren<QAbstractButton*>();
    ASSERT_EQ(footerButtons.size(), 1);
    EXPECT_EQ(footerButtons.first()->objectName(), "openSettings");
    f.auth->signOut();
    (void)QTest::qWaitFor([&] { return !f.auth->state().authenticated; });
    EXPECT_FALSE(f.auth->state().authenticated);
    EXPECT_EQ(f.child<QLabel>("statusText")->text(), "Not yet");
}

TEST(DesktopSidebar, SessionsOpenFromTheKeyboard)
{
    SidebarFixture f(manySessions());
    f.sidebar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sidebar.get()));
    QListView* list = f.sidebar->sessionList();
    ChatController* chat = f.server.controller.get();

    // Tab goes from the last tab into the rows; a click never moves the focus there.
    f.child<QWidget>("tab_archived")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.child<QWidget>("tab_archived"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_TRUE(list->currentIndex().isValid());

    // The arrows move between rows without opening any; Return opens the current one and moves
    // the keyboard focus to the composer.
    list->setCurrentIndex(
        f.sidebar->sessionModel()->index(f.sidebar->sessionModel()->rowOf("trip")));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), f.sidebar->sessionModel()->rowOf("budget"));
    QTest::qWait(50);
    EXPECT_NE(chat->sessionListStore()->selectedSessionID(), "budget");
    VorixTest::saveScreenshot(f.sidebar.get(), QStringLiteral("sidebar-keyboard-row-focus"));
    const QUuid token = chat->composerStore()->composerFocusToken();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chat->sessionListStore()->selectedSessionID() == "budget"; }));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chat->composerStore()->composerFocusToken() != token; }));

    // The open session is the list's selection, for assistive technology too.
    QAccessibleInterface* listFace = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listFace, nullptr);
    auto rowFace = [&](const QString& id) -> QAccessibleInterface* {
        const int row = f.sidebar->sessionModel()->rowOf(id);
        for (int i = 0; i < listFace->childCount(); ++i) {
            QAccessibleInterface* child = listFace->child(i);
            // Rows read as they show: colour, title, running state.
            if (child
                && child->text(QAccessible::Name)
                    == f.sidebar->sessionModel()
                           ->data(f.sidebar->sessionModel()->index(row), Qt::AccessibleTextRole)
                           .toString())
                return child;
        }
        return nullptr;
    };
    ASSERT_NE(rowFace("budget"), nullptr);
    EXPECT_EQ(rowFace("budget")->text(QAccessible::Name),
        "Green, Quarterly budget review, Session is actively running");
    EXPECT_TRUE(rowFace("budget")->state().selected);
    EXPECT_FALSE(rowFace("trip")->state().selected);
    // A row's own action opens its session.
    QAccessibleActionInterface* action = rowFace("trip")->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_FALSE(action->actionNames().isEmpty());
    action->doAction(action->actionNames().first());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chat->sessionListStore()->selectedSessionID() == "trip"; }));

    // The context menu opens on the current row with the Menu key and with Shift+F10.
    for (const auto& [key, modifiers] : { std::pair { Qt::Key_Menu, Qt::KeyboardModifiers() },
             std::pair { Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier) } }) {
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(
            f.sidebar->sessionModel()->index(f.sidebar->sessionModel()->rowOf("s2")));
        QTest::keyClick(list, key, modifiers);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << int(key);
        EXPECT_NE(menu->findChild<QAction*>("rename"), nullptr);
        // Rename from the menu: the field takes the focus, Return sends, the row has it again.
        if (key == Qt::Key_Menu) {
            menu->findChild<QAction*>("rename")->trigger();
            menu->close();
            QLineEdit* field = f.sidebar->renameField();
            ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("Renamed by keyboard"));
            ASSERT_TRUE(field->hasFocus());
            ASSERT_EQ(QApplication::focusWidget(), field);
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(QApplication::focusWidget(), list) << (QApplication::focusWidget()
                    ? std::string(QApplication::focusWidget()->metaObject()->className()) + " "
                        + QApplication::focusWidget()->objectName().toStdString()
                    : std::string("none"));
            EXPECT_EQ(f.server.waitForMutations(1).last(),
                R"(PATCH /api/agent/sessions/s2 {"title":"Renamed by keyboard"})");
        } else {
            // Delete from the menu asks first, and Return in the question deletes nothing.
            menu->findChild<QAction*>("delete")->trigger();
            menu->close();
            VorixSheet* sheet = f.sidebar->deleteConfirmation();
            ASSERT_NE(sheet, nullptr);
            sheet->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->objectName(), "cancelButton");
            QTest::keyClick(focused, Qt::Key_Return);
            EXPECT_FALSE(f.sidebar->pendingDeletionSessionID());
            QTest::qWait(100);
            EXPECT_EQ(f.server.mutations().size(), 1);
        }
    }
}

// A backend that answers each list request with 100,000 sessions, far more than the 200 asked
// for (and the filters ignored): the client keeps the rows asked for, and the sidebar shows them,
// newest first, as a fresh build of them would.
TEST(DesktopSidebar, AListWithFarMoreRowsThanAskedKeepsTheRowsAsked)
{
    // Three pages of 24 MB each are sent, read and parsed at once; on a busy machine that may take
    // longer than the 30 s a list page gets in the app, and a load cut off there is not made again
    // while the live events stay open. The rows kept are what is tested here, so the loads get as
    // long as the wait below.
    constexpr std::chrono::milliseconds patience = std::chrono::minutes(5);
    SidebarFixture f(manySessions(), 0, patience);
    const QByteArray flood = VorixTest::sessionListAnswer(100000, QDateTime::currentDateTimeUtc());
    VorixTest::BackendReply answer = VorixTest::BackendReply::json(flood);
    // With its charset named, the test backend sends it as it is: it would compress plain JSON,
    // at seconds per megabyte.
    answer.contentType = "application/json; charset=utf-8";
    f.server.backend.route("GET", "/api/agent/sessions", answer);
    // A live-event stream that stays open: one that ends at once makes the controller reconnect
    // every half second and load the list again each time, all of it floods too.
    VorixTest::BackendReply quiet
        = VorixTest::BackendReply::eventStream(QList<VorixTest::StreamChunk> { { ": idle\n", 0 } });
    quiet.stallAfterChunksMs = 600'000;
    f.server.backend.route("GET", "/api/agent/sessions/events/stream", quiet);

    SessionListStore* store = f.server.controller->sessionListStore();
    QStringList expected;
    for (int i = 0; i < 200; ++i)
        expected.append(QStringLiteral("s-%1").arg(i));
    // The live events' reconnect refreshes the list too and may take this load's place, so what
    // is waited for is the list shown, not this load's own answer.
    VorixTest::awaitResult(f.server.controller->reloadSessionList(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.rows() == expected; }, int(patience.count())))
        << f.server.controller->activeTranscript()->lastError().value_or("").toStdString() << " "
        << f.rows().mid(0, 3).join(u',').toStdString();
    QStringList asked;
    for (const VorixTest::RecordedRequest& request :
        f.server.backend.requests("/api/agent/sessions"))
        asked.append(QString::fromUtf8(request.query));
    EXPECT_TRUE(asked.contains("limit=200&type=main,topic&status=active"))
        << asked.join(", ").toStdString();
    ASSERT_EQ(store->sessions().size(), 200) << "the 200 asked for; the 50 and 200 of the other "
                                                "two requests are the same rows";
    EXPECT_EQ(f.child<QAbstractButton>("tab_my")->text(), "My (200)");
    EXPECT_EQ(f.child<QLabel>("sessionsCount")->text(), "Sessions (200)");
    SidebarSessionListModel fresh(false);
    fresh.setEntries(
        SidebarSessionFactory::entries(store->sessions(), store->selectedSidebarTab()));
    EXPECT_EQ(f.sidebar->sessionModel()->entries(), fresh.entries());
    // The rows are laid out and painted as any others.
    const QModelIndex last = f.sidebar->sessionModel()->index(199);
    f.sidebar->sessionList()->scrollTo(last);
    EXPECT_TRUE(f.sidebar->sessionList()->viewport()->rect().intersects(
        f.sidebar->sessionList()->visualRect(last)));
}

// A null among a list's or a page's rows makes the answer unreadable: the load fails, the rows
// shown stay (the list marked out of date), and the open session stays open, its messages shown
// and the composer still writing to it. Read as a page without that row, the tab emptied and the
// open session was switched to another.
TEST(DesktopSidebar, AnAnswerWithAMalformedRowKeepsWhatIsShownAndTheOpenSession)
{
    SidebarFixture f(manySessions());
    ChatController* chat = f.server.controller.get();
    SessionListStore* store = chat->sessionListStore();
    const QByteArray tripMessages = "/api/agent/sessions/trip/messages";
    f.server.backend.route(
        "GET", tripMessages, VorixTest::BackendReply::json(R"({"messages":[{"id":"m1","role":"user",
            "content":"Which flights?","created_at":"2026-02-02T08:00:00Z"}],"has_more":false})"));
    QCoro::waitFor(chat->selectSession(QStringLiteral("trip")));
    const auto shownMessages = [&] {
        QStringList ids;
        for (const ChatMessageDisplay& message : chat->activeTranscript()->messages())
            ids.append(message.id);
        return ids;
    };
    ASSERT_EQ(shownMessages(), QStringList { "m1" });
    const QStringList rowsBefore = f.rows();
    const QList<ChatSessionSummary> sessionsBefore = store->sessions();

    // The open session's newest page, with a row that is null.
    f.server.backend.route("GET", tripMessages,
        VorixTest::BackendReply::json(R"({"messages":[null,{"id":"m2","role":"user",
            "content":"Hotels?","created_at":"2026-02-02T09:00:00Z"}],"has_more":false})"));
    QCoro::waitFor(chat->selectSession(QStringLiteral("trip")));
    EXPECT_EQ(shownMessages(), QStringList { "m1" });
    EXPECT_TRUE(chat->activeTranscript()->lastError().has_value());

    // The conversations' list with a null among its rows; the other two lists are empty.
    f.server.backend.route(
        "GET", "/api/agent/sessions", [](const VorixTest::RecordedRequest& request) {
            return VorixTest::BackendReply::json(request.query.contains("type=main,topic")
                    ? R"({"sessions":[{"id":"trip","title":"Trip","type":"topic",
                         "created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"},
                         null],"has_more":false})"
                    : R"({"sessions":[],"has_more":false})");
        });
    for (const bool quiet : { false, true }) {
        SCOPED_TRACE(quiet ? "quiet" : "shown");
        EXPECT_FALSE(VorixTest::awaitResult(chat->reloadSessionList(quiet)).value.value_or(true));
        EXPECT_EQ(store->sessions(), sessionsBefore);
        EXPECT_EQ(f.rows(), rowsBefore);
        EXPECT_TRUE(store->isOutOfDate());
        auto* notice = f.sidebar->findChild<VorixOutOfDateNotice*>();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), VorixL10n::text(VorixL10n::Key::commonOutOfDate));
        EXPECT_EQ(store->selectedSessionID(), "trip");
        EXPECT_EQ(chat->composerStore()->activeSessionIDForDraft(), "trip");
        EXPECT_EQ(shownMessages(), QStringList { "m1" });
    }
    VorixTest::saveScreenshot(f.sidebar.get(), QStringLiteral("sidebar-malformed-row"));
}

// Keys on the sessions list and in a row's rename field while a reload reorders the list (new
// activity brings other sessions up): Return opens the session the keyboard was on, and the
// title typed in pieces around the reload renames the session it was typed for, whole.
TEST(DesktopSidebar, KeysOnARowActForItsSessionAfterAReloadMovedIt)
{
    SidebarFixture f(manySessions());
    f.sidebar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sidebar.get()));
    QListView* list = f.sidebar->sessionList();
    ChatController* chat = f.server.controller.get();
    QWindow* window = f.sidebar->windowHandle();
    // The list as the backend now has it: `first` and a new session moved to the top.
    const auto reordered = [&](const QString& first) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray rows;
        int minutes = 0;
        QStringList order { QStringLiteral("fresh"), first };
        for (const Entry& entry : f.sidebar->sessionModel()->entries())
            if (!order.contains(entry.id))
                order << entry.id;
        for (const QString& id : order) {
            rows.append(QJsonObject { { "id", id },
                { "title", id == "fresh" ? QStringLiteral("Fresh") : f.entry(id).title },
                { "type", "topic" }, { "status", "active" },
                { "created_at", now.addDays(-40).toString(Qt::ISODateWithMs) },
                { "updated_at", now.addSecs(-60 * minutes++).toString(Qt::ISODateWithMs) } });
        }
        f.server.backend.route("GET", "/api/agent/sessions",
            VorixTest::BackendReply::json(QJsonDocument(
                QJsonObject { { "sessions", rows }, { "cursor", QJsonValue() },
                    { "has_more", false } }).toJson()));
        VorixTest::awaitResult(chat->reloadSessionList(true));
        QCoreApplication::processEvents();
        ASSERT_EQ(f.rows().value(0), QStringLiteral("fresh"));
    };

    // The keyboard on a row of the list.
    f.child<QWidget>("tab_archived")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    list->setCurrentIndex(f.sidebar->sessionModel()->index(f.sidebar->sessionModel()->rowOf("s5")));
    const std::optional<QString> open = chat->sessionListStore()->selectedSessionID();
    reordered(QStringLiteral("s9"));
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(chat->sessionListStore()->selectedSessionID(), open) << "the reload opened a session";
    EXPECT_EQ(f.rows().count(QStringLiteral("fresh")), 1);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return chat->sessionListStore()->selectedSessionID() == "s5";
    })) << chat->sessionListStore()->selectedSessionID().value_or("none").toStdString();

    // A title typed in the rename field of a row.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(f.sidebar->sessionModel()->index(f.sidebar->sessionModel()->rowOf("s7")));
    QTest::keyClick(window, Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("rename")->trigger();
    menu->close();
    QLineEdit* field = f.sidebar->renameField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    for (const QChar c : QStringLiteral("Seventh, "))
        QTest::keyClick(window, c.toLatin1());
    reordered(QStringLiteral("s2"));
    for (const QChar c : QStringLiteral("renamed"))
        QTest::keyClick(window, c.toLatin1());
    EXPECT_EQ(QApplication::focusWidget(), field);
    const QRect row = list->visualRect(
        f.sidebar->sessionModel()->index(f.sidebar->sessionModel()->rowOf("s7")));
    EXPECT_TRUE(row.intersects(field->geometry())) << "the field moved with its row";
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(f.server.waitForMutations(1).last(),
        R"(PATCH /api/agent/sessions/s7 {"title":"Seventh, renamed"})");
}

// A title pasted into the rename field, longer than a plain one-line field holds (32,767
// characters), is sent whole.
TEST(DesktopSidebar, APastedTitleIsSentWhole)
{
    SidebarFixture f(manySessions());
    QString title = QStringLiteral("Notes ");
    while (title.size() < 40'000)
        title += QStringLiteral("and more ");
    title += QStringLiteral("end");
    QMenu* menu = f.sidebar->sessionMenu(f.entry("s3"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("rename")->trigger();
    delete menu;
    QLineEdit* field = f.sidebar->renameField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field && field->hasFocus(); }));
    field->selectAll();
    QGuiApplication::clipboard()->setText(title);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.server.waitForMutations(1).last(),
        QStringLiteral("PATCH /api/agent/sessions/s3 {\"title\":\"%1\"}").arg(title));
}
