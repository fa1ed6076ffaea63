#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellColumnWidths.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ResizableSidebarDivider.h"

#include "support/Screenshot.h"

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<Vorix::UserDefaults> freshDefaults()
{
    return std::make_unique<Vorix::UserDefaults>(
        VorixTest::temporaryFolder() + QStringLiteral("/defaults.ini"));
}

TEST(DesktopShellLayout, SidebarOverrideIsClampedOrIgnored)
{
    const struct
    {
        double window;
        double override;
        double sidebar;
        double rightPanel;
    } rows[] = {
        { 1920, 0, 274, 776 },
        { 2560, 0, 274, 776 },
        { 1440, 0, 205.5, 582 },
        { 1200, 300, 300, 485 },
        { 1920, 600, 480, 776 },
        // Where the window-proportional sidebar would be narrower than the sidebar's minimum,
        // the sidebar keeps its minimum.
        { 1100, 0, 200, 444.6 },
        { 1100, 150, 200, 444.6 },
    };
    for (const auto& row : rows) {
        const auto columns = DesktopShellLayout::columns(
            { .windowWidth = row.window, .sidebarWidthOverride = row.override });
        EXPECT_NEAR(columns.sidebar, row.sidebar, 0.5) << row.window << " " << row.override;
        EXPECT_NEAR(columns.rightPanel, row.rightPanel, 0.5) << row.window << " " << row.override;
        EXPECT_TRUE(columns.rightPanelFits);
    }
}

// Where the three columns do not fit with a chat column of 320, the right panel gives way first,
// down to what its content needs, then the sidebar down to its minimum; where even that is not
// enough the right panel is left out and the sidebar takes what the chat column can spare.
TEST(DesktopShellLayout, TheRightPanelGivesWayFirstThenTheSidebar)
{
    const struct
    {
        double window;
        double override;
        bool sidebarShown;
        double rightPanelMinimum;
        double sidebar;
        double rightPanel; // 0: left out
    } rows[] = {
        // The right panel narrows below its window-proportional width, the sidebar keeps its own.
        { 700, 0, true, 0, 200, 179 },
        { 870, 0, true, 0, 200, 349 },
        { 960, 300, true, 0, 300, 339 },
        // Down to what its content needs; then a dragged sidebar narrows.
        { 960, 300, true, 360, 279, 360 },
        { 960, 480, true, 400, 239, 400 },
        // A content wider than its proportional width widens the right panel.
        { 1200, 0, true, 520, 200, 520 },
        // Not even the sidebar's minimum leaves the right panel enough: it is left out, and a
        // dragged sidebar keeps what the chat column can spare.
        { 700, 0, true, 400, 200, 0 },
        { 870, 0, true, 400, 200, 0 },
        { 870, 480, true, 400, 480, 0 },
        { 760, 480, true, 400, 440, 0 },
        // With the sidebar hidden the right panel has the room.
        { 760, 0, false, 400, 200, 400 },
        { 870, 0, false, 0, 200, 352 },
        { 700, 0, false, 400, 200, 0 },
    };
    for (const auto& row : rows) {
        const auto columns = DesktopShellLayout::columns({ .windowWidth = row.window,
            .sidebarWidthOverride = row.override,
            .sidebarShown = row.sidebarShown,
            .rightPanelMinimum = row.rightPanelMinimum });
        const std::string where = std::to_string(row.window) + " " + std::to_string(row.override)
            + " " + std::to_string(row.sidebarShown) + " " + std::to_string(row.rightPanelMinimum);
        EXPECT_NEAR(columns.sidebar, row.sidebar, 0.5) << where;
        EXPECT_EQ(columns.rightPanelFits, row.rightPanel > 0) << where;
        if (columns.rightPanelFits) {
            EXPECT_NEAR(columns.rightPanel, row.rightPanel, 0.5) << where;
        }
    }
}

TEST(DesktopShellLayout, TheChatColumnKeepsItsMinimumAndNoColumnGetsLessThanItNeeds)
{
    for (double window = 700; window <= 2000; window += 1) {
        for (double override : { 0.0, 200.0, 300.0, 417.0, 418.0, 480.0, 600.0 }) {
            for (double rightPanelMinimum : { 0.0, 250.0, 393.0, 700.0 }) {
                for (bool sidebarShown : { true, false }) {
                    for (bool rightPanelShown : { true, false }) {
                        const auto columns = DesktopShellLayout::columns({ .windowWidth = window,
                            .sidebarWidthOverride = override,
                            .sidebarShown = sidebarShown,
                            .rightPanelShown = rightPanelShown,
                            .rightPanelMinimum = rightPanelMinimum });
                        const bool rightPanelIn = rightPanelShown && columns.rightPanelFits;
                        const double chat = window - (sidebarShown ? columns.sidebar : 0)
                            - (rightPanelIn ? columns.rightPanel + 1 : 0);
                        const std::string where = std::to_string(window) + " "
                            + std::to_string(override) + " " + std::to_string(rightPanelMinimum)
                            + " " + std::to_string(sidebarShown) + std::to_string(rightPanelShown);
                        ASSERT_GE(chat + 1e-6, DesktopShellLayout::minimumChatColumnWidth) << where;
                        ASSERT_GE(columns.sidebar, DesktopShellLayout::minimumSidebarWidth)
                            << where;
                        if (columns.rightPanelFits) {
                            ASSERT_GE(columns.rightPanel, rightPanelMinimum) << where;
                        }
                        // A stored width the window has room for stays as the user dragged it.
                        const double dragged
                            = std::min(override, DesktopShellLayout::maximumSidebarWidth);
                        if (sidebarShown && override >= 200
                            && window - dragged - (rightPanelIn ? columns.rightPanel + 1 : 0)
                                >= DesktopShellLayout::minimumChatColumnWidth) {
                            ASSERT_DOUBLE_EQ(columns.sidebar, dragged) << where;
                        }
                    }
                }
            }
        }
    }
}

TEST(DesktopShellLayout, DraggedWidthsAreStoredClamped)
{
    auto defaults = freshDefaults();
    EXPECT_EQ(DesktopShellLayout::storedSidebarWidthOverride(*defaults), 0);
    EXPECT_EQ(DesktopShellLayout::storeSidebarWidth(*defaults, 120), 200);
    EXPECT_EQ(DesktopShellLayout::storedSidebarWidthOverride(*defaults), 200);
    EXPECT_EQ(DesktopShellLayout::storeSidebarWidth(*defaults, 900), 480);
    EXPECT_EQ(DesktopShellLayout::storeSidebarWidth(*defaults, 321.5), 321.5);
    defaults->setValue(DesktopShellLayout::sidebarWidthOverrideKey, QStringLiteral("wide"));
    EXPECT_EQ(DesktopShellLayout::storedSidebarWidthOverride(*defaults), 0);
}

struct ShellFixture
{
    std::unique_ptr<Vorix::UserDefaults> defaults = freshDefaults();
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    QPointer<QWidget> sidebar = new QWidget;
    QPointer<QWidget> chat = new QWidget;
    QPointer<QWidget> rightPanel = new QWidget;
    int detachedBuilt = 0;
    int sheetsShown = 0;
    std::unique_ptr<DesktopShellView> view;

    explicit ShellFixture(int width)
    {
        DesktopShellView::Content content { sidebar, chat, rightPanel, [this] {
                                               ++detachedBuilt;
                                               return new QWidget;
                                           } };
        content.showModulesSheet = [this] { ++sheetsShown; };
        view = std::make_unique<DesktopShellView>(model.get(), defaults.get(), std::move(content));
        view->resize(width, 800);
        view->show();
    }
};

TEST(DesktopShellView, ColumnsFollowTheWindowAndTheModel)
{
    ShellFixture shell(1920);
    EXPECT_EQ(shell.sidebar->geometry(), QRect(0, 0, 274, 800));
    EXPECT_EQ(shell.rightPanel->geometry(), QRect(1920 - 776, 0, 776, 800));
    EXPECT_EQ(shell.chat->geometry(), QRect(274, 0, 1920 - 274 - 776 - 1, 800));

    QSignalSpy hidden(shell.view.get(), &DesktopShellView::sidebarHiddenChanged);
    shell.view->hideSidebar();
    shell.view->closeRightPanel();
    shell.view->finishAnimations();
    EXPECT_FALSE(shell.sidebar->isVisible());
    EXPECT_FALSE(shell.rightPanel->isVisible());
    EXPECT_EQ(shell.chat->geometry(), QRect(0, 0, 1920, 800));
    ASSERT_EQ(hidden.count(), 1);
    EXPECT_TRUE(hidden.at(0).at(0).toBool());

    // While it slides in, the sidebar is as opaque as it is shown; once in, it has no effect.
    shell.view->showSidebar();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int shown = shell.sidebar->geometry().right() + 1;
            if (shown > 0 && shown < 274) {
                auto* effect
                    = qobject_cast<QGraphicsOpacityEffect*>(shell.sidebar->graphicsEffect());
                EXPECT_TRUE(effect);
                if (effect) {
                    EXPECT_NEAR(effect->opacity(), shown / 274.0, 0.02);
                }
            }
            return shown == 274;
        },
        // The slide takes a fraction of a second; a loaded machine may leave the animation's
        // timer waiting far longer than that between its steps.
        60000))
        << "the sidebar never slid in whole";
    shell.view->finishAnimations();
    EXPECT_TRUE(shell.sidebar->isVisible());
    EXPECT_EQ(shell.sidebar->graphicsEffect(), nullptr);
    EXPECT_FALSE(hidden.last().at(0).toBool());
}

// The right panel's content comes to need more room after it was laid out (another module,
// another language): the columns follow without a resize, and the panel is left out once it has
// no room beside the chat column.
TEST(DesktopShellView, ColumnsFollowWhatTheRightPanelNeeds)
{
    ShellFixture shell(1280);
    EXPECT_EQ(shell.rightPanel->width(), int(std::lround(776 * 1280 / 1920.0)));
    shell.rightPanel->setMinimumWidth(700);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell.chat->geometry() == QRect(200, 0, 1280 - 200 - 700 - 1, 800); }));
    EXPECT_EQ(shell.rightPanel->geometry(), QRect(1280 - 700, 0, 700, 800));
    shell.rightPanel->setMinimumWidth(900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.rightPanel->isVisible(); }));
    EXPECT_EQ(shell.chat->geometry(), QRect(200, 0, 1280 - 200, 800));
    EXPECT_TRUE(shell.model->rightPanelState().isVisible);
    shell.rightPanel->setMinimumWidth(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.rightPanel->isVisible(); }));
}

// Where the right panel has room only without the sidebar, its toggle makes that room: asking
// for the panel never leaves it switched on and unseen, nor switches off a panel nobody sees.
TEST(DesktopShellView, TheRightPanelToggleMakesRoomWhereHidingTheSidebarIsEnough)
{
    for (const bool shownBefore : { true, false }) {
        ShellFixture shell(1000);
        shell.rightPanel->setMinimumWidth(500);
        if (!shownBefore)
            shell.view->closeRightPanel();
        shell.view->finishAnimations();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.rightPanel->isVisible(); }));
        shell.view->toggleRightPanel();
        shell.view->finishAnimations();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return shell.rightPanel->isVisible() && !shell.sidebar->isVisible();
        })) << "shown before: "
            << shownBefore;
        EXPECT_TRUE(shell.model->rightPanelState().isVisible);
        EXPECT_FALSE(shell.model->sidebarState().isVisible);
        EXPECT_GE(shell.chat->width(), 320);
        EXPECT_EQ(shell.rightPanel->geometry(), QRect(1000 - 500, 0, 500, 800));
    }

    EXPECT_EQ(ShellFixture(1000).sheetsShown, 0);
}

// Too narrow for the right panel even without the sidebar: its toggle shows the modules in a
// sheet, whether the panel counts as shown or not, and changes nothing of the layout; so does
// going to another of its places (the vault from the settings). Wide enough, it never does.
TEST(DesktopShellView, WhereTheRightPanelHasNoRoomItsModulesComeUpInASheet)
{
    for (const bool shownBefore : { true, false }) {
        ShellFixture narrow(800);
        narrow.rightPanel->setMinimumWidth(500);
        if (!shownBefore)
            narrow.view->closeRightPanel();
        narrow.view->finishAnimations();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !narrow.rightPanel->isVisible(); }));
        QSignalSpy shown(narrow.view.get(), &DesktopShellView::rightPanelShownChanged);
        narrow.view->toggleRightPanel();
        narrow.view->finishAnimations();
        EXPECT_EQ(narrow.sheetsShown, 1) << "shown before: " << shownBefore;
        EXPECT_EQ(narrow.model->rightPanelState().isVisible, shownBefore);
        EXPECT_TRUE(narrow.model->sidebarState().isVisible);
        EXPECT_FALSE(narrow.rightPanel->isVisible());
        EXPECT_FALSE(narrow.view->rightPanelShown());
        EXPECT_EQ(shown.count(), 0);
    }

    ShellFixture narrow(800);
    narrow.rightPanel->setMinimumWidth(500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !narrow.rightPanel->isVisible(); }));
    narrow.model->navigate(AppRoute::settings(SettingsCategory::about));
    narrow.model->navigate(AppRoute::vault());
    EXPECT_EQ(narrow.sheetsShown, 1);
    narrow.model->navigate(AppRoute::vault());
    EXPECT_EQ(narrow.sheetsShown, 1) << "the same place again asks for nothing new";

    // With room again the panel is back where it was, and a new place shows in it.
    narrow.rightPanel->setMinimumWidth(250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return narrow.rightPanel->isVisible(); }));
    EXPECT_TRUE(narrow.view->rightPanelShown());
    narrow.model->navigate(AppRoute::dashboard());
    narrow.view->toggleRightPanel();
    EXPECT_EQ(narrow.sheetsShown, 1);
    EXPECT_FALSE(narrow.model->rightPanelState().isVisible);
    EXPECT_FALSE(narrow.view->rightPanelShown());
}

TEST(DesktopShellView, SettingsReplaceChatAndRightPanelUntilClosed)
{
    ShellFixture shell(1280);
    shell.view->openModelSettings();
    EXPECT_EQ(shell.model->route(), AppRoute::settings(SettingsCategory::modelsServices));
    ASSERT_TRUE(shell.view->detachedContent());
    EXPECT_EQ(shell.detachedBuilt, 1);
    EXPECT_FALSE(shell.chat->isVisible());
    EXPECT_FALSE(shell.rightPanel->isVisible());
    EXPECT_TRUE(shell.model->rightPanelState().isVisible);

    shell.model->returnToSessionAnchoredRoute();
    shell.view->finishAnimations();
    EXPECT_FALSE(shell.view->detachedContent());
    EXPECT_TRUE(shell.chat->isVisible());
    EXPECT_TRUE(shell.rightPanel->isVisible());
}

TEST(DesktopShellView, DividerDragStoresClampedWidthsAndRestartsFromThem)
{
    ShellFixture shell(1920);
    auto* divider = shell.view->findChild<ResizableSidebarDivider*>();
    ASSERT_TRUE(divider);
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(4, 100));
    EXPECT_EQ(shell.defaults->number(DesktopShellLayout::sidebarWidthOverrideKey), 274);
    QTest::mouseMove(divider, QPoint(-300, 100));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(-300, 100));
    EXPECT_EQ(shell.defaults->number(DesktopShellLayout::sidebarWidthOverrideKey), 200);
    EXPECT_EQ(shell.sidebar->width(), 200);

    // The next drag starts from the clamped width, not from the last proposal.
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(4, 100));
    QTest::mouseMove(divider, QPoint(54, 100));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(54, 100));
    EXPECT_EQ(shell.defaults->number(DesktopShellLayout::sidebarWidthOverrideKey), 250);
}

} // namespace
