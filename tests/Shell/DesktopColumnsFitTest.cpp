// The desktop layout from its narrowest window up, with the demo's dashboard in the right panel:
// the chat column keeps at least 320 pixels, the sidebar its own minimum, and no column shows its
// content wider than itself; the right panel gives way first and is left out where it has no
// room.
#include "App/VorixApp.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Whether `widget` lies inside a view that scrolls sideways below `column`: there it may be
// wider than the column.
bool scrollsSideways(QWidget* widget, QWidget* column)
{
    for (QWidget* w = widget->parentWidget(); w && w != column; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (area && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return true;
    }
    return false;
}

// Every widget shown in `column` ends inside the column's right edge, and the right edge of the
// whole of what `viewport` shows (a view that scrolls only up and down) inside the viewport.
void expectNothingCutOff(QWidget* column, const char* name)
{
    for (QWidget* widget : column->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(column) || widget->isWindow() || scrollsSideways(widget, column))
            continue;
        const int right = widget->mapTo(column, QPoint(widget->width(), 0)).x();
        EXPECT_LE(right, column->width()) << name << ": " << widget->metaObject()->className()
                                          << " " << widget->objectName().toStdString()
                                          << " ends at " << right << " in " << column->width();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            for (QWidget* content :
                area->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (content->isVisibleTo(area)) {
                    EXPECT_LE(content->width(), area->viewport()->width())
                        << name << ": the content of " << widget->objectName().toStdString();
                }
            }
        }
    }
}

class DesktopColumnsFitTest : public ::testing::Test
{
protected:
    // The application's own style and font: a style measures its controls.
    static void SetUpTestSuite() { VorixApp::applyAppearance(); }
    void SetUp() override { ShellModules::registerAll(); }
};

TEST_F(DesktopColumnsFitTest, EveryWidthKeepsTheChatColumnAndCutsNothingOff)
{
    const struct
    {
        int width;
        bool sidebar;
        // Whether the right panel with the dashboard has room beside the others.
        bool rightPanel;
    } rows[] = {
        { 700, true, false },
        { 760, true, false },
        { 870, true, false },
        { 1100, true, true },
        { 1600, true, true },
        // Without the sidebar the right panel has room sooner.
        { 760, false, false },
        { 870, false, true },
    };
    VorixTest::SignedInTestShell window({ .width = 700, .height = 800 });
    ShellViewModel* model = window.shell->model();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + (row.sidebar ? " with" : " without") + " sidebar");
        SidebarState sidebarState = model->sidebarState();
        sidebarState.isVisible = row.sidebar;
        model->setSidebarState(sidebarState);
        window.shell->resize(row.width, 800);
        window.settle();
        DesktopShellView* desktop = window.shell->desktop();
        ASSERT_NE(desktop, nullptr);
        auto* chat = window.shell->findChild<CenterChatView*>();
        auto* sidebar = window.shell->findChild<DesktopSidebar*>();
        auto* rightPanel = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
        ASSERT_TRUE(chat && rightPanel);
        // The demo's dashboard is the panel's widest module.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* dashboard = rightPanel->findChild<DashboardPanel*>();
            return dashboard && !dashboard->findChildren<AttentionRow*>().isEmpty();
        }));
        window.settle();

        EXPECT_GE(chat->width(), int(DesktopShellLayout::minimumChatColumnWidth));
        EXPECT_EQ(chat->x(), row.sidebar ? sidebar->width() : 0);
        if (row.sidebar) {
            ASSERT_TRUE(sidebar && sidebar->isVisible());
            EXPECT_GE(sidebar->width(), int(DesktopShellLayout::minimumSidebarWidth));
            EXPECT_EQ(sidebar->x(), 0);
            expectNothingCutOff(sidebar, "sidebar");
        }
        expectNothingCutOff(chat, "chat");
        EXPECT_EQ(rightPanel->isVisible(), row.rightPanel);
        if (row.rightPanel) {
            // Beside the chat column, behind its border line, up to the window's edge.
            EXPECT_EQ(rightPanel->x(), chat->geometry().right() + 2);
            EXPECT_EQ(rightPanel->geometry().right(), row.width - 1);
            EXPECT_GE(rightPanel->width(), rightPanel->minimumSizeHint().width());
            expectNothingCutOff(rightPanel, "right panel");
            auto* dashboard = rightPanel->findChild<DashboardPanel*>();
            const int dashboardRight
                = dashboard->mapTo(rightPanel, QPoint(dashboard->width(), 0)).x();
            EXPECT_LE(dashboardRight, rightPanel->width() - 16);
        } else {
            EXPECT_EQ(chat->geometry().right(), row.width - 1);
        }
        VorixTest::saveScreenshot(window.shell,
            QStringLiteral("desktop-columns-%1%2")
                .arg(row.width)
                .arg(row.sidebar ? QString() : QStringLiteral("-no-sidebar")));
    }
    // Wide again with the sidebar: the right panel the user left open is back.
    SidebarState sidebarState = model->sidebarState();
    sidebarState.isVisible = true;
    model->setSidebarState(sidebarState);
    window.shell->resize(1600, 800);
    window.settle();
    EXPECT_TRUE(model->rightPanelState().isVisible);
    auto* rightPanel = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
    EXPECT_TRUE(rightPanel->isVisible());

    // A module that comes to need more than the column's header widens the column, and one that
    // needs more than the window can spare leaves it out.
    window.shell->resize(1100, 800);
    window.settle();
    auto* dashboard = rightPanel->findChild<DashboardPanel*>();
    ASSERT_NE(dashboard, nullptr);
    dashboard->setMinimumWidth(500);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.settle();
        return dashboard->mapTo(rightPanel, QPoint(dashboard->width(), 0)).x()
            <= rightPanel->width() - 16;
    }));
    EXPECT_GE(rightPanel->width(), 500 + 32);
    EXPECT_GE(window.shell->findChild<CenterChatView*>()->width(),
        int(DesktopShellLayout::minimumChatColumnWidth));
    expectNothingCutOff(rightPanel, "right panel");
    dashboard->setMinimumWidth(700);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.settle();
        return !rightPanel->isVisible();
    }));
}

// From 700 pixels up to where the right panel fits without the sidebar (its dashboard needs more
// than the window spares beside a chat column of 320), the chat's right panel button shows the
// modules in the sheet the compact layout uses, with every tab of the column as a chip, at the
// panel's place; the layout stays as it was. The vault asked for from the settings comes up there
// too. Wide enough, the button shows and hides the column and opens no sheet.
TEST_F(DesktopColumnsFitTest, WhereTheRightPanelHasNoRoomItsButtonOpensTheModulesSheet)
{
    VorixTest::SignedInTestShell window({ .width = 700, .height = 800 });
    ShellViewModel* model = window.shell->model();
    auto* rightPanel = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
    ASSERT_NE(rightPanel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* dashboard = rightPanel->findChild<DashboardPanel*>();
        return dashboard && !dashboard->findChildren<AttentionRow*>().isEmpty();
    }));
    const QStringList chips
        = { "chip:workingMemory", "chip:dashboard", "chip:toolkit", "chip:usage" };
    const auto chipNames = [](ModulesSheet* sheet) {
        QStringList names;
        for (PanelButton* chip : sheet->routeChips())
            names << chip->objectName();
        return names;
    };
    for (const int width : { 700, 760, 790 }) {
        for (const bool sidebar : { true, false }) {
            SCOPED_TRACE(std::to_string(width) + (sidebar ? " with" : " without") + " sidebar");
            SidebarState sidebarState = model->sidebarState();
            sidebarState.isVisible = sidebar;
            model->setSidebarState(sidebarState);
            window.shell->resize(width, 800);
            window.settle();
            CenterChatView* chat = window.shell->desktopChat();
            ASSERT_TRUE(chat && chat->isVisible());
            QAbstractButton* button = chat->rightPanelButton();
            EXPECT_FALSE(rightPanel->isVisible());
            EXPECT_FALSE(button->isChecked()) << "pressed for a panel that is not there";
            const RightPanelState before = model->rightPanelState();

            QTest::mouseClick(button, Qt::LeftButton);
            window.settle();
            ModulesSheet* sheet = window.shell->desktopModulesSheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(window.openSheet(), sheet);
            EXPECT_EQ(chipNames(sheet), chips);
            EXPECT_EQ(sheet->sheetRoute(), before.selectedRoute);
            EXPECT_EQ(model->rightPanelState(), before);
            EXPECT_EQ(model->sidebarState().isVisible, sidebar);
            EXPECT_FALSE(rightPanel->isVisible());
            if (width == 760 && sidebar)
                VorixTest::saveScreenshot(sheet, QStringLiteral("desktop-modules-sheet-760"));

            // A chip shows its module and takes the shell there; the button again raises the
            // same sheet.
            sheet->routeChips().last()->click();
            window.settle();
            EXPECT_EQ(sheet->sheetRoute().kind(), AppRoute::Kind::usage);
            EXPECT_EQ(model->rightPanelState().selectedRoute.kind(), AppRoute::Kind::usage);
            QTest::mouseClick(button, Qt::LeftButton);
            window.settle();
            EXPECT_EQ(window.shell->desktopModulesSheet(), sheet);
            window.closeExtras();
            EXPECT_EQ(window.shell->desktopModulesSheet(), nullptr);
            window.navigate(AppRoute::dashboard());
            window.closeExtras();
        }
    }

    // The vault, asked for from the settings, comes up in the sheet.
    window.shell->resize(760, 800);
    window.navigate(AppRoute::settings(SettingsCategory::accountSecurity));
    auto* openVault = window.shell->findChild<QAbstractButton*>(QStringLiteral("openVaultButton"));
    ASSERT_NE(openVault, nullptr);
    openVault->click();
    window.settle();
    ModulesSheet* vault = window.shell->desktopModulesSheet();
    ASSERT_NE(vault, nullptr);
    EXPECT_EQ(vault->sheetRoute().kind(), AppRoute::Kind::vault);
    VorixTest::saveScreenshot(vault, QStringLiteral("desktop-modules-sheet-vault"));
    window.closeExtras();

    // With room, the button shows and hides the column.
    window.shell->resize(1600, 800);
    window.navigate(AppRoute::dashboard());
    QAbstractButton* button = window.shell->desktopChat()->rightPanelButton();
    EXPECT_TRUE(rightPanel->isVisible());
    EXPECT_TRUE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    window.settle();
    EXPECT_FALSE(rightPanel->isVisible());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(window.shell->desktopModulesSheet(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    window.settle();
    EXPECT_TRUE(rightPanel->isVisible());
    EXPECT_EQ(window.openSheet(), nullptr);
}

// The sheet is the way to the modules only while the column has no room: once the window is
// wide enough it closes and the column shows its place, with what was typed there; under the
// compact layout (which has its own) it closes too, and what was typed is in the column once the
// window is wide again.
TEST_F(DesktopColumnsFitTest, TheModulesSheetGoesWhereItIsNoLongerTheWayToTheModules)
{
    VorixTest::SignedInTestShell window({ .width = 760, .height = 800 });
    ShellViewModel* model = window.shell->model();
    auto* rightPanel = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
    ASSERT_NE(rightPanel, nullptr);
    window.navigate(AppRoute::dashboard());
    window.closeExtras();
    for (const int width : { 1600, 600 }) {
        SCOPED_TRACE(width);
        window.shell->resize(760, 800);
        window.settle();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            window.settle();
            return !rightPanel->isVisible();
        }));
        QTest::mouseClick(window.shell->desktopChat()->rightPanelButton(), Qt::LeftButton);
        window.settle();
        const QPointer<ModulesSheet> sheet = window.shell->desktopModulesSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("feedbackEditor"));
        ASSERT_NE(editor, nullptr);
        editor->setPlainText(QStringLiteral("half a thought"));

        window.shell->resize(width, 800);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            window.settle();
            return !sheet || !sheet->isVisible();
        })) << "the sheet closes";
        if (width == 600) {
            EXPECT_NE(window.shell->compact(), nullptr);
            // What was typed waits in the column for the wide window.
            window.shell->resize(1600, 800);
            window.settle();
        }
        EXPECT_TRUE(rightPanel->isVisible());
        EXPECT_EQ(model->rightPanelState().selectedRoute.kind(), AppRoute::Kind::dashboard);
        auto* shown = rightPanel->findChild<QPlainTextEdit*>(QStringLiteral("feedbackEditor"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->toPlainText(), QStringLiteral("half a thought"));
        shown->clear();
    }
}

} // namespace
