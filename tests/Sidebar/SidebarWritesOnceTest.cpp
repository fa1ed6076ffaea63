#include "HeldSidebar.h"

#include "support/ControlWalk.h"

#include <QTest>

#include <gtest/gtest.h>

// Every control of the sidebar, its rows' context menus and the sheets they open pressed twice
// while its write is held at the backend starts one write per resource (see ControlWalk).

class SidebarWritesOnce : public testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(SidebarAndCompactSheet, SidebarWritesOnce, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) {
        return info.param ? "compactSheet" : "sidebar";
    });

TEST_P(SidebarWritesOnce, EveryControlSendsOneWritePerPress)
{
    const bool compact = GetParam();
    ControlWalk::WriteGate gate;
    ControlWalk::Reach reach;
    std::unique_ptr<HeldSidebar> shown;
    const ControlWalk::View view = heldSidebarView(shown, gate, compact);
    ControlWalk::walk(view, gate, compact ? "sessions sheet" : "sidebar", reach);
    // The walk reached the rows' menus and what they change.
    const QString wrote = reach.wroteFrom.join(QLatin1Char('\n'));
    for (const char* change : { "Red", "No emoji", "Archive", "Restore", "Delete" })
        EXPECT_TRUE(wrote.contains(QLatin1String(change))) << change << " not reached";
}
