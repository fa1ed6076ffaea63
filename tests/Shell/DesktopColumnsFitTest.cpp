// The desktop layout from its narrowest window up, with the demo's dashboard in the right panel:
// the chat column keeps at least 320 pixels, the sidebar its own minimum, and no column shows its
// content wider than itself; the right panel gives way first and is left out where it has no
// room.
#include "App/VorixApp.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractScrollArea>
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
        EXPECT_LE(right, column->width())
            << name << ": " << widget->metaObject()->className() << " "
            << widget->objectName().toStdString() << " ends at " << right << " in "
            << column->width();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            for (QWidget* content : area->viewport()->findChildren<QWidget*>(
                     Qt::FindDirectChildrenOnly)) {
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
            return dashboard && dashboard->minimumSizeHint().width() > 300;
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
            const int dashboardRight = dashboard->mapTo(rightPanel, QPoint(dashboard->width(), 0)).x();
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

} // namespace
