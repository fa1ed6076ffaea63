// One emoji-use count per user: the desktop sidebar keeps one store for its life, as the shell
// builds it, and the compact sessions sheet makes one per opening; picks in either count, and
// each list offers what was picked in the other.
#include "SidebarBackend.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionEmojiGrid.h"
#include "VorixUI/Sidebar/SidebarSessionActions.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/VorixSessionEmojiPicker.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

SidebarSessionFactory::Entry entryOf(const SidebarSessionListModel* rows, const QString& id)
{
    return rows->entryAt(std::max(0, rows->rowOf(id)));
}

// The emojis the row menu's emoji submenu offers, as the user reads them.
QStringList offeredEmojis(QMenu* rowMenu)
{
    QStringList texts;
    auto* emojis = rowMenu ? rowMenu->findChild<QMenu*>("emojiMenu") : nullptr;
    if (!emojis)
        return { QStringLiteral("(no emoji menu)") };
    for (QAction* action : emojis->actions())
        texts.append(action->text());
    delete rowMenu;
    return texts.mid(1, texts.size() - 2);
}

// The cells of the picker's most-used section, as a reader reads them.
QStringList mostUsed(VorixSessionEmojiPicker* picker)
{
    QStringList names;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(picker->grid());
    QAccessibleInterface* section = grid->childCount() > 0 ? grid->child(0) : nullptr;
    if (!section || section->text(QAccessible::Name) != u"Frequently used")
        return names;
    for (int i = 0; i < section->childCount(); ++i)
        names.append(section->child(i)->text(QAccessible::Name));
    return names;
}

} // namespace

TEST(SessionEmojiCounts, PicksInTheSheetAndTheSidebarBothCount)
{
    SidebarBackend server({
        { "notes", "Reading notes", "topic", "active", 5, 1 },
        { "trip", "Trip to Lisbon", "topic", "active", 60, 3 },
    });
    const QString stored = VorixTest::temporaryFolder() + QStringLiteral("/d.ini");
    Vorix::UserDefaults defaults(stored);
    std::unique_ptr<AuthController> auth(AuthController::preview());
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    // Built once, before any pick, as the desktop shell does.
    SessionEmojiFrequencyStore desktopCounts(defaults);
    DesktopSidebar sidebar(model.get(), server.controller.get(), auth.get(), &desktopCounts, {});
    sidebar.resize(274, 700);
    sidebar.show();

    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] {
                return !SidebarSessionActions::isOnItsWay(server.controller.get(),
                    SidebarSessionActions::Change::emoji, QStringLiteral("trip"));
            },
            60000);
    };
    // Three picks in the sheet, each in a sheet opened for it: the picker, the submenu, the
    // picker again.
    for (int opening = 0; opening < 3; ++opening) {
        auto* sheet = new SessionsSheet(model.get(), server.controller.get(), defaults, {});
        sheet->open();
        const SidebarSessionListModel* rows = sheet->sessionModel();
        if (opening == 1) {
            QMenu* menu = sheet->rowMenu(entryOf(rows, "trip"));
            ASSERT_NE(menu, nullptr);
            QAction* rocket = nullptr;
            for (QAction* action : menu->findChild<QMenu*>("emojiMenu")->actions())
                rocket = action->text() == u"🚀" ? action : rocket;
            ASSERT_NE(rocket, nullptr) << "the sheet offers the emoji it counted before";
            rocket->trigger();
            delete menu;
        } else {
            // A picker takes a pick once the one before it ended (it shows busy till then).
            ASSERT_TRUE(settled());
            sheet->browseEmoji(entryOf(rows, "trip"));
            ASSERT_NE(sheet->emojiPicker(), nullptr);
            EXPECT_TRUE(sheet->emojiPicker()->grid()->isEnabled());
            sheet->emojiPicker()->pick(QStringLiteral("🚀"));
        }
        delete sheet;
    }

    // The sidebar, built before those picks, offers them in its row menu.
    EXPECT_EQ(offeredEmojis(sidebar.sessionMenu(entryOf(sidebar.sessionModel(), "notes"))),
        QStringList({ "🚀" }));

    // A pick in the sidebar's picker keeps the sheet's three.
    ASSERT_TRUE(settled());
    sidebar.openEmojiPicker(entryOf(sidebar.sessionModel(), "trip"));
    ASSERT_NE(sidebar.emojiPicker(), nullptr);
    EXPECT_TRUE(sidebar.emojiPicker()->grid()->isEnabled());
    sidebar.emojiPicker()->pick(QStringLiteral("🎉"));
    EXPECT_EQ(offeredEmojis(sidebar.sessionMenu(entryOf(sidebar.sessionModel(), "notes"))),
        QStringList({ "🚀", "🎉" }));

    // A sheet opened now offers both, most used first, in its submenu and its picker; so does a
    // start of the program with the stored counts.
    auto* sheet = new SessionsSheet(model.get(), server.controller.get(), defaults, {});
    sheet->open();
    EXPECT_EQ(offeredEmojis(sheet->rowMenu(entryOf(sheet->sessionModel(), "notes"))),
        QStringList({ "🚀", "🎉" }));
    sheet->browseEmoji(entryOf(sheet->sessionModel(), "notes"));
    ASSERT_NE(sheet->emojiPicker(), nullptr);
    EXPECT_EQ(mostUsed(sheet->emojiPicker()), QStringList({ "🚀", "🎉" }));
    delete sheet;
    defaults.sync();
    Vorix::UserDefaults restarted(stored);
    EXPECT_EQ(SessionEmojiFrequencyStore(restarted).topEmojis(), QStringList({ "🚀", "🎉" }));
}
