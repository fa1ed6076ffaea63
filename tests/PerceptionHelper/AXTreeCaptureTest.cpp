/*
 * Runs captureAXTree on small accessibility trees built in memory and checks the JSON tree, the
 * counts and the flags of the summary it returns. FakeNode objects form the tree, and an entry in
 * the backend's apps, keyed by process id, names the root, the main window, the first window and
 * the focused element in that order. A null in one of the last three stands for an element the
 * application does not offer. The tests change the entry or the backend's state between captures,
 * so later expectations in a test depend on the earlier changes.
 */
#include "Helpers/PerceptionHelper/AXTreeCapture.h"
#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include "FakeBackends.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <limits>

using namespace Perception;
using PerceptionTest::FakeAccessibility;
using PerceptionTest::FakeNode;

namespace {

constexpr qint64 pid = 4242;

// Counts steps, not nodes: a leaf is 0 and a node above one leaf is 1. A missing "children" key
// reads as an empty array, so such a node is a leaf too.
int depthOf(const QJsonObject& node)
{
    int deepest = 0;
    for (const auto& child : node.value(QStringLiteral("children")).toArray())
        deepest = std::max(deepest, 1 + depthOf(child.toObject()));
    return deepest;
}

} // namespace

TEST(PerceptionAXTree, RootFollowsTheTarget)
{
    FakeAccessibility backend;
    auto app = FakeNode::make(QStringLiteral("application"), QStringLiteral("App"));
    auto main = FakeNode::make(QStringLiteral("frame"), QStringLiteral("Main"));
    auto first = FakeNode::make(QStringLiteral("frame"), QStringLiteral("First"));
    auto focused = FakeNode::make(QStringLiteral("text"), QStringLiteral("Focused"));
    backend.apps.insert(pid, { app, main, first, focused });
    const SensitiveAppsConfig config;

    auto title = [&](Target target, std::optional<qint64> of) {
        const AXSummary summary = captureAXTree(backend, target, of, config);
        return summary.tree ? summary.tree->value(QStringLiteral("title")).toString()
                            : QStringLiteral("<none>");
    };
    // App prefers the main window, then the first window, then the application root.
    // FocusedElement falls back from the focused element to the root, and Screen starts at the
    // root. The lines below take the candidates away to reach each fallback. Without a process id,
    // or with one the backend does not know, there is no tree.
    EXPECT_EQ(title(Target::App, pid), QStringLiteral("Main"));
    EXPECT_EQ(title(Target::FocusedElement, pid), QStringLiteral("Focused"));
    EXPECT_EQ(title(Target::Screen, pid), QStringLiteral("App"));
    EXPECT_EQ(title(Target::Screen, std::nullopt), QStringLiteral("<none>"));
    EXPECT_EQ(title(Target::App, 1), QStringLiteral("<none>"));

    backend.apps[pid].mainWindow = nullptr;
    EXPECT_EQ(title(Target::App, pid), QStringLiteral("First"));
    backend.apps[pid].firstWindow = nullptr;
    backend.apps[pid].focused = nullptr;
    EXPECT_EQ(title(Target::App, pid), QStringLiteral("App"));
    EXPECT_EQ(title(Target::FocusedElement, pid), QStringLiteral("App"));

    // Switched off, an application may still publish its tree; an unreachable service has none.
    backend.state = AccessibilityStatus::SwitchedOff;
    EXPECT_EQ(title(Target::App, pid), QStringLiteral("App"));
    backend.state = AccessibilityStatus::Unreachable;
    // The whole summary is compared with a default one, so counts and flags must be untouched too,
    // not just the tree absent.
    EXPECT_EQ(captureAXTree(backend, Target::App, pid, config), AXSummary {});
}

TEST(PerceptionAXTree, ChildAndDepthLimits)
{
    FakeAccessibility backend;
    auto app = FakeNode::make(QStringLiteral("application"));
    auto list = app->add(FakeNode::make(QStringLiteral("list")));
    for (int i = 1; i <= 60; ++i)
        list->add(FakeNode::make(QStringLiteral("list item"), QStringLiteral("Item %1").arg(i)));
    // add() hands back the new child, so the chain goes one level down on each pass and the panel
    // of pass n sits at depth n. The panels at depths 9 to 12 lie beyond the limit.
    auto chain = app;
    for (int depth = 1; depth <= 12; ++depth)
        chain = chain->add(FakeNode::make(QStringLiteral("panel")));
    backend.apps.insert(pid, { app, nullptr, nullptr, nullptr });

    const AXSummary summary = captureAXTree(backend, Target::Screen, pid, SensitiveAppsConfig {});
    ASSERT_TRUE(summary.tree);
    const QJsonArray items = summary.tree->value(QStringLiteral("children"))
                                 .toArray()[0]
                                 .toObject()
                                 .value(QStringLiteral("children"))
                                 .toArray();
    ASSERT_EQ(items.size(), 50);
    EXPECT_EQ(items.first().toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Item 1"));
    EXPECT_EQ(items.last().toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Item 50"));
    // The root is at depth 0 and the deepest node read is at depth 8, without "children".
    EXPECT_EQ(depthOf(*summary.tree), 8);
    // Root, list, 50 items and the panels at depths 1 to 8 make 60; what lies past a limit is not
    // counted. A tree cut by a limit is truncated but not partial, because the two flags report
    // different causes.
    EXPECT_EQ(summary.nodeCount, 1 + 1 + 50 + 8);
    EXPECT_TRUE(summary.truncated);
    EXPECT_FALSE(summary.partial);

    // Cut at either limit alone, or at neither.
    struct Case
    {
        int items;
        int chainDepth;
        bool truncated;
    };
    // 51 items exceed only the child limit and a chain of 9 only the depth limit. With 50 items
    // and a depth of 8 both limits are met exactly, which must not count as a cut.
    for (const Case c : { Case { 51, 3, true }, Case { 50, 8, false }, Case { 10, 9, true } }) {
        auto root = FakeNode::make(QStringLiteral("application"));
        auto items = root->add(FakeNode::make(QStringLiteral("list")));
        for (int i = 0; i < c.items; ++i)
            items->add(FakeNode::make(QStringLiteral("list item"), QStringLiteral("Item")));
        auto link = root;
        for (int depth = 1; depth <= c.chainDepth; ++depth)
            link = link->add(FakeNode::make(QStringLiteral("panel")));
        backend.apps[pid] = { root, nullptr, nullptr, nullptr };
        EXPECT_EQ(captureAXTree(backend, Target::Screen, pid, SensitiveAppsConfig {}).truncated,
            c.truncated)
            << c.items << " items, " << c.chainDepth << " deep";
    }
}

TEST(PerceptionAXTree, RedactionCountsAndMembers)
{
    FakeAccessibility backend;
    auto app = FakeNode::make(QStringLiteral("application"));
    // The password field is redacted by its role although this test adds only "terminal" to the
    // blocklist. Redaction replaces the value alone; title and description stay readable and still
    // count as text.
    auto secret
        = app->add(FakeNode::make(QStringLiteral("password text"), QStringLiteral("Password")));
    secret->value = QStringLiteral("hunter2");
    secret->description = QStringLiteral("Your pass");
    auto check = app->add(FakeNode::make(QStringLiteral("check box"), QStringLiteral("Remember")));
    auto text = app->add(FakeNode::make(QStringLiteral("terminal")));
    text->value = QStringLiteral("👨‍👩‍👧e\u0301");
    text->help = QStringLiteral("help text is not counted");
    // Frame numbers lose their fraction towards zero: 10.9 becomes 10, 50.5 becomes 50, and -3.7
    // becomes -3 where rounding down would give -4.
    text->frame = ElementFrame { 10.9, -3.7, 100, 50.5 };
    auto noRole = app->add(std::make_shared<FakeNode>());
    noRole->value = QStringLiteral("xy");
    auto badFrame = app->add(FakeNode::make(QStringLiteral("filler")));
    // One coordinate that is not a number drops the whole "frame" key, since JSON has no way to
    // write NaN.
    badFrame->frame = ElementFrame { std::numeric_limits<double>::quiet_NaN(), 0, 1, 1 };
    backend.apps.insert(pid, { app, nullptr, nullptr, nullptr });

    SensitiveAppsConfig config;
    config.axRoleTextBlocklist.insert(QStringLiteral("terminal"));
    const AXSummary summary = captureAXTree(backend, Target::Screen, pid, config);
    ASSERT_TRUE(summary.tree);
    const QJsonArray children = summary.tree->value(QStringLiteral("children")).toArray();
    const QJsonObject password = children[0].toObject();
    EXPECT_EQ(password.value(QStringLiteral("value")).toString(), QStringLiteral("<redacted>"));
    EXPECT_EQ(password.value(QStringLiteral("title")).toString(), QStringLiteral("Password"));
    EXPECT_EQ(
        password.value(QStringLiteral("description")).toString(), QStringLiteral("Your pass"));
    // An element without a value gets no "value" key, so a reader can tell it from one whose value
    // was redacted.
    EXPECT_FALSE(children[1].toObject().contains(QStringLiteral("value")));
    const QJsonObject terminal = children[2].toObject();
    EXPECT_EQ(terminal.value(QStringLiteral("value")).toString(), QStringLiteral("<redacted>"));
    EXPECT_EQ(terminal.value(QStringLiteral("help")).toString(),
        QStringLiteral("help text is not counted"));
    EXPECT_EQ(terminal.value(QStringLiteral("frame")).toArray(), (QJsonArray { 10, -3, 100, 50 }));
    EXPECT_EQ(
        children[3].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("xy"));
    EXPECT_FALSE(children[4].toObject().contains(QStringLiteral("frame")));
    EXPECT_FALSE(summary.tree->contains(QStringLiteral("title")));
    EXPECT_TRUE(summary.redactionApplied);
    // "Password" 8 + "Your pass" 9 + "Remember" 8 + "xy" 2; redacted values and help add nothing.
    EXPECT_EQ(summary.textChars, 27);
    EXPECT_EQ(summary.nodeCount, 6);
}

TEST(PerceptionAXTree, TreeCutShortIsPartialWithoutEmptyNodes)
{
    // The reading stopped midway: the elements reached after that answered nothing.
    FakeAccessibility backend;
    auto app = FakeNode::make(QStringLiteral("application"), QStringLiteral("App"));
    app->add(FakeNode::make(QStringLiteral("label"), QStringLiteral("Read in time")));
    // Neither this node, nor its child, nor the sibling after it has any content. In a reading
    // that was cut they are left out, so only the application and the label remain and the node
    // count is 2.
    auto unanswered = app->add(std::make_shared<FakeNode>());
    unanswered->add(std::make_shared<FakeNode>());
    app->add(std::make_shared<FakeNode>());
    backend.apps.insert(pid, { app, nullptr, nullptr, nullptr });
    backend.cut = true;

    AXSummary summary = captureAXTree(backend, Target::Screen, pid, SensitiveAppsConfig {});
    EXPECT_TRUE(summary.partial);
    ASSERT_TRUE(summary.tree);
    const QJsonArray children = summary.tree->value(QStringLiteral("children")).toArray();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Read in time"));
    EXPECT_EQ(summary.nodeCount, 2);
    EXPECT_EQ(summary.textChars, 3 + 12);

    // Cut short before the root answered: no tree at all, still marked partial.
    backend.apps[pid].root = std::make_shared<FakeNode>();
    summary = captureAXTree(backend, Target::Screen, pid, SensitiveAppsConfig {});
    EXPECT_TRUE(summary.partial);
    EXPECT_FALSE(summary.tree);
    EXPECT_EQ(summary.nodeCount, 0);
}

TEST(PerceptionAXTree, CountsGraphemeClusters)
{
    EXPECT_EQ(graphemeCount(QString()), 0);
    EXPECT_EQ(graphemeCount(QStringLiteral("abc")), 3);
    // A cluster is what a reader sees as one character, however many code units it takes. "e" with
    // a combining accent is 2 units and 1 cluster. The family is three emoji of 2 units and two
    // joiners, 8 units but 1 cluster. Four regional indicators pair up into 2 flags.
    EXPECT_EQ(graphemeCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("👨‍👩‍👧")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("🇫🇷🇩🇪")), 2);
    EXPECT_EQ(graphemeCount(QStringLiteral("\r\n")), 1);
}

// An application that scales itself reports logical pixels; the tree comes in the device pixels
// of its window, as the image does. One that reports device pixels is left as it is.
TEST(PerceptionAXTree, FramesOfSelfScaledApplicationsInDevicePixels)
{
    struct Case
    {
        const char* what;
        QRect onScreen;
        ElementFrame windowFrame;
        ElementFrame buttonFrame;
        QJsonArray expectedWindow;
        QJsonArray expectedButton;
        // The frame with the window manager's decorations, when it has one.
        QRect decorated = QRect();
    };
    // The factor comes from comparing the reported window frame with the window on screen. 1200 /
    // 600 and 800 / 400 are both 2, so the button's 60, 50, 100, 30 becomes 120, 100, 200, 60.
    // With 1.5, a width of 10.5 gives 15.75 and is cut to 15. 800 / 300 does not agree with 1200 /
    // 600, so that frame is left alone. A frame of 602 by 411 does not fit 1200 by 790 but is half
    // of the decorated 1204 by 822.
    const Case cases[] = {
        { "factor 2", QRect(100, 80, 1200, 800), { 50, 40, 600, 400 }, { 60, 50, 100, 30 },
            { 100, 80, 1200, 800 }, { 120, 100, 200, 60 } },
        { "factor 1.5", QRect(150, 90, 600, 450), { 100, 60, 400, 300 }, { 110, 70, 10.5, 20 },
            { 150, 90, 600, 450 }, { 165, 105, 15, 30 } },
        { "device pixels", QRect(100, 80, 1200, 800), { 100, 80, 1200, 800 }, { 120, 100, 200, 60 },
            { 100, 80, 1200, 800 }, { 120, 100, 200, 60 } },
        { "another shape, so another window", QRect(100, 80, 1200, 800), { 50, 40, 600, 300 },
            { 60, 50, 100, 30 }, { 50, 40, 600, 300 }, { 60, 50, 100, 30 } },
        // GTK reports the frame with the decorations (a title bar and borders) at its scale.
        { "decorated frame, factor 2", QRect(100, 110, 1200, 790), { 49, 40, 602, 411 },
            { 60, 55, 100, 30 }, { 98, 80, 1204, 822 }, { 120, 110, 200, 60 },
            QRect(98, 80, 1204, 822) },
        { "decorated frame, device pixels", QRect(100, 110, 1200, 790), { 98, 80, 1204, 822 },
            { 120, 110, 200, 60 }, { 98, 80, 1204, 822 }, { 120, 110, 200, 60 },
            QRect(98, 80, 1204, 822) },
        { "own frame, factor 2, decorated", QRect(100, 110, 1200, 790), { 50, 55, 600, 395 },
            { 60, 65, 100, 30 }, { 100, 110, 1200, 790 }, { 120, 130, 200, 60 },
            QRect(98, 80, 1204, 822) },
    };
    for (const Case& c : cases) {
        FakeAccessibility backend;
        auto app = FakeNode::make(QStringLiteral("application"), QStringLiteral("App"));
        auto window = FakeNode::make(QStringLiteral("frame"), QStringLiteral("Editor"));
        window->frame = c.windowFrame;
        auto button
            = window->add(FakeNode::make(QStringLiteral("push button"), QStringLiteral("Open")));
        button->frame = c.buttonFrame;
        // The window serves as both main and first window, and the button is the focused element,
        // so one entry supports both captures below.
        backend.apps.insert(pid, { app, window, window, button });
        const WindowInfo shown { 7, pid, c.onScreen, true, true, true, QStringLiteral("Editor"),
            c.decorated };

        // The last argument describes the window as the desktop shows it. The captures in the
        // other tests leave it out and so give no screen rectangle to compare frames with.
        AXSummary summary
            = captureAXTree(backend, Target::App, pid, SensitiveAppsConfig {}, &shown);
        ASSERT_TRUE(summary.tree) << c.what;
        EXPECT_EQ(summary.tree->value(QStringLiteral("frame")).toArray(), c.expectedWindow)
            << c.what;
        const QJsonArray children = summary.tree->value(QStringLiteral("children")).toArray();
        ASSERT_EQ(children.size(), 1) << c.what;
        EXPECT_EQ(children[0].toObject().value(QStringLiteral("frame")).toArray(), c.expectedButton)
            << c.what;

        // The focused element is mapped by the application's front window.
        summary
            = captureAXTree(backend, Target::FocusedElement, pid, SensitiveAppsConfig {}, &shown);
        // The button is now the root of the tree, so its frame is read from the tree itself. Its
        // own size says nothing about the factor, which has to come from the window.
        ASSERT_TRUE(summary.tree) << c.what;
        EXPECT_EQ(summary.tree->value(QStringLiteral("frame")).toArray(), c.expectedButton)
            << c.what;
    }
}
