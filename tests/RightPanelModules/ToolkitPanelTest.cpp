/*
 * Drives the toolkit panel as a user would, by clicking chips and tabs and pressing keys, then
 * reads back label texts, accessible names, geometry, stored policies and requested grants. The
 * fixture feeds a panel a list of tools, a settings file of its own and a callback that logs each
 * grant as "device/tool/on" or "device/tool/off". Chips are found by a tool key, which is
 * "device:name" for a local tool and the bare name for a server tool. Since choosing a policy
 * rebuilds the list, the tests process events and look chips up again before going on.
 */
#include "Core/RightPanel/RightPanelController.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ToolkitPanel.h"
#include "VorixUI/RightPanel/ToolkitToolsView.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ToolDisplay panelTool(const QString& name, std::optional<QString> device, bool enabled,
    ToolRiskTier tier = ToolRiskTier::safe)
{
    ToolDisplay t;
    t.name = name;
    t.deviceId = std::move(device);
    t.enabled = enabled;
    t.riskTier = tier;
    return t;
}

// Collects from the whole subtree, shown or not, so these texts can be checked on a panel that was
// never shown.
QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<VorixLabel*>())
        texts << label->text();
    return texts;
}

class ToolkitPanelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Vorix::UserDefaults defaults { dir.filePath("defaults.ini") };
    QStringList grants;

    // The result points at the fixture's defaults and its callback captures the fixture, so a
    // panel built from it must not be used after the fixture is gone.
    ToolkitPanel::Inputs inputs(QList<ToolDisplay> tools)
    {
        ToolkitPanel::Inputs in;
        in.tools = std::move(tools);
        in.defaults = &defaults;
        in.onSetDeviceToolEnabled = [this](const QString& d, const QString& t, bool on) {
            grants << QStringLiteral("%1/%2/%3").arg(d, t, on ? "on" : "off");
        };
        return in;
    }
};

} // namespace

TEST_F(ToolkitPanelTest, SectionsCountsAndEmptyTexts)
{
    ToolkitPanel empty(inputs({}));
    const QStringList emptyTexts = labelTexts(&empty);
    EXPECT_TRUE(emptyTexts.contains("· 0"));
    EXPECT_TRUE(emptyTexts.contains("No tools in this tier."));
    EXPECT_TRUE(emptyTexts.contains(
        "No local device is connected. Start the Vorix Agent to enable local tools."));
    EXPECT_TRUE(emptyTexts.contains("Risk indicators"));

    // An empty device id and a missing one both land under the server tools, which gives 2 there
    // and 1 local. "run_execute" gets a grant note because its device has it disabled while no
    // stored policy turns it off.
    ToolkitPanel panel(inputs({ panelTool("read_write", QString(), true),
        panelTool("run_execute", "mac", false, ToolRiskTier::highRisk),
        panelTool("READ_ME", std::nullopt, true, ToolRiskTier::restricted) }));
    panel.resize(520, 700);
    const QStringList texts = labelTexts(&panel);
    EXPECT_TRUE(texts.contains("· 3"));
    EXPECT_TRUE(texts.contains("Server tools (2)"));
    EXPECT_TRUE(texts.contains("Local tools (1)"));
    EXPECT_TRUE(texts.contains("Read file contents"));
    EXPECT_TRUE(texts.contains("Tool")); // capitals match no word
    EXPECT_TRUE(panel.toolsView()->showsGrantNote("mac:run_execute"));
    VorixTest::saveScreenshot(&panel, QStringLiteral("toolkit-tools"));
}

TEST_F(ToolkitPanelTest, PolicyChipsStoreAndAskForTheGrant)
{
    // No policies are stored yet, so every tool starts at auto-execute, even "shell", which its
    // device has disabled.
    ToolkitPanel panel(inputs({ panelTool("shell", "mac", false), panelTool("grep", "mac", true),
        panelTool("fetch", QString(), true) }));
    auto* view = panel.toolsView();
    EXPECT_EQ(view->chip("mac:shell", ToolPolicy::autoExecute)->accessibleName(),
        "Auto-execute — selected");
    EXPECT_EQ(view->chip("mac:shell", ToolPolicy::off)->accessibleName(), "Off — tap to select");

    // "shell" is already disabled on its device, so choosing off agrees with it and asks for no
    // grant.
    view->chip("mac:shell", ToolPolicy::off)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->showsGrantNote("mac:shell")); // off: the note goes at once
    view->chip("mac:shell", ToolPolicy::confirm)->click();
    QCoreApplication::processEvents();
    view->chip("mac:grep", ToolPolicy::off)->click();
    QCoreApplication::processEvents();
    view->chip("mac:grep", ToolPolicy::autoExecute)->click();
    QCoreApplication::processEvents();
    view->chip("fetch", ToolPolicy::off)->click();
    QCoreApplication::processEvents();
    // Five clicks give two grants. Confirm on the disabled "shell" asks for on, and off on the
    // enabled "grep" asks for off; auto-execute on "grep" agrees with the enabled flag the panel
    // was given, and "fetch" has no device to ask.
    EXPECT_EQ(grants, (QStringList { "mac/shell/on", "mac/grep/off" }));
    EXPECT_TRUE(view->chip("fetch", ToolPolicy::off)->accessibleName().endsWith("selected"));

    // Another tab drops the tools list; coming back reads the stored policies again.
    panel.tabButton(ToolkitTab::skills)->click();
    // The old view pointer must not be used from here on, which is why the checks below ask the
    // panel for its view again.
    EXPECT_EQ(panel.toolsView(), nullptr);
    panel.tabButton(ToolkitTab::tools)->click();
    EXPECT_EQ(panel.toolsView()->policyStore()->effectivePolicy("fetch"), ToolPolicy::off);
    EXPECT_EQ(panel.toolsView()->policyStore()->effectivePolicy("shell"), ToolPolicy::confirm);
}

// A narrow panel moves the policy chips under the tool's name instead of growing past its edge.
TEST_F(ToolkitPanelTest, PolicyChipsMoveUnderTheNameWhenThePanelIsNarrow)
{
    // Hosted as the right panel hosts its modules: in a scroller that gives the width.
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    // With no horizontal bar, a row wider than the viewport would be cut off instead of becoming
    // reachable by scrolling.
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new ToolkitPanel(inputs({ panelTool("execute_command", QString(), true) }));
    // The scroll area takes ownership of the panel, so the test does not delete it.
    scroll.setWidget(panel);
    for (const auto& [width, beside] : { std::pair { 700, true }, std::pair { 360, false } }) {
        scroll.resize(width, 600);
        scroll.show();
        // Moving the chips changes the row's height, which each enclosing layout takes up in turn.
        for (int pass = 0; pass < 6; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ModuleChipButton* off = panel->toolsView()->chip("execute_command", ToolPolicy::off);
        ModuleChipButton* autoExecute
            = panel->toolsView()->chip("execute_command", ToolPolicy::autoExecute);
        // Relies on the nesting of the widgets: the chip's parent groups the chips, and that
        // group's parent is the tool's row. Another layer between them would make the checks
        // measure the wrong widget.
        QWidget* row = off->parentWidget()->parentWidget();
        const QRect offInRow(off->mapTo(row, QPoint()), off->size());
        const QRect lastInRow(autoExecute->mapTo(row, QPoint()), autoExecute->size());
        // A chip that starts in the top third of the row counts as beside the name; one pushed
        // under the name starts lower. At 700 pixels the first is expected, at 360 the second.
        EXPECT_EQ(offInRow.top() < row->height() / 3, beside) << width;
        EXPECT_LE(lastInRow.right(), row->width()) << width;
        EXPECT_LE(lastInRow.bottom(), row->height()) << width;
        // Maps the row's right edge into the scroller, which catches a panel that has grown wider
        // than its host even when the chips fit inside their row.
        EXPECT_LE(row->mapTo(&scroll, QPoint(row->width(), 0)).x(), width) << width;
    }
    VorixTest::saveScreenshot(&scroll, QStringLiteral("toolkit-tools-narrow"));
}

TEST_F(ToolkitPanelTest, TabsAndMcpHint)
{
    auto in = inputs({});
    in.initialTab = ToolkitTab::mcp;
    ToolkitPanel panel(in);
    panel.resize(480, 300);
    EXPECT_EQ(panel.selectedTab(), ToolkitTab::mcp);
    EXPECT_EQ(panel.tabButton(ToolkitTab::mcp)->objectName(), "toolkit-tab-mcp");
    EXPECT_TRUE(labelTexts(panel.content())
                    .contains("No MCP servers configured. Add one in Settings to surface its "
                              "tools to the agent."));
    VorixTest::saveScreenshot(&panel, QStringLiteral("toolkit-mcp-hint"));
}

TEST_F(ToolkitPanelTest, FollowsTheControllerTools)
{
    auto* controller = RightPanelController::preview();
    ToolkitPanel panel(controller, nullptr);
    // The expected count is taken from the controller's own snapshot, so the test holds whatever
    // number of tools the preview supplies.
    EXPECT_TRUE(labelTexts(&panel).contains(
        QStringLiteral("· %1").arg(controller->snapshot().tools.size())));
    // The panel is still alive here, so it is destroyed after its controller and its teardown must
    // cope with that.
    delete controller;
}

// The tools list is built anew when the tools change or a policy is chosen: the chip that has
// the keyboard hands it to the same chip of the same tool, so the next key presses that chip.
TEST_F(ToolkitPanelTest, TheKeyboardStaysOnItsChipWhileTheListIsBuiltAnew)
{
    const QList<ToolDisplay> tools { panelTool("shell", "mac", true),
        panelTool("grep", "mac", true) };
    ToolkitPanel panel(inputs(tools));
    panel.resize(520, 900);
    panel.show();
    panel.activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the window does not become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    auto* view = panel.toolsView();
    view->chip("mac:grep", ToolPolicy::confirm)->setFocus(Qt::TabFocusReason);
    // The key goes to the window and not to a chip, so the widget that holds the focus decides
    // what is pressed.
    QTest::keyClick(panel.windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), view->chip("mac:grep", ToolPolicy::confirm));

    // A new tool comes first; then the key the user meant for the chip of "grep".
    view->chip("mac:grep", ToolPolicy::off)->setFocus(Qt::TabFocusReason);
    // Putting "fetch" in front shifts "grep" by one place, so focus restored by position would
    // land on another tool's chip.
    view->setTools(QList<ToolDisplay> { panelTool("fetch", QString(), true) } + tools);
    // No events are processed in between, so the focus must have moved by the time setTools
    // returns.
    EXPECT_EQ(QApplication::focusWidget(), view->chip("mac:grep", ToolPolicy::off));
    QTest::keyClick(panel.windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->policyStore()->effectivePolicy("grep"), ToolPolicy::off);
    // Confirm on the enabled "grep" asked for nothing; the later off is the one grant.
    EXPECT_EQ(grants, QStringList { "mac/grep/off" });
}
