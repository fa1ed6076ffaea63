#include "Core/RightPanel/AttentionInteractionLayout.h"

#include <gtest/gtest.h>

using Layout = AttentionInteractionLayout;
using Role = Layout::Role;

namespace {
const Layout rowLayout(6, 6, 120);

Layout::Child child(Role role, double w, double h) { return { role, QSizeF(w, h) }; }
} // namespace

TEST(AttentionInteractionLayout, ButtonsWrapAndReplyGroupKeepsOneLine)
{
    // Two buttons leave 118 points; the group needs 186, so it starts a line of its own.
    const QList<Layout::Child> children
        = { child(Role::button, 80, 24), child(Role::button, 90, 24), child(Role::input, 50, 30),
              child(Role::send, 26, 26), child(Role::menu, 28, 20) };
    const Layout::Pass pass = rowLayout.placements(300, children);
    const QList<Layout::Placement> expected = {
        { 0, 0, 0, std::nullopt, 24 },
        { 1, 86, 0, std::nullopt, 24 },
        { 2, 0, 1, 234, 30 },
        { 3, 240, 1, std::nullopt, 26 },
        { 4, 272, 1, std::nullopt, 20 },
    };
    EXPECT_EQ(pass.placements, expected);
    EXPECT_EQ(pass.lines, (QList<Layout::Line> { { 0, 24 }, { 30, 30 } }));
    EXPECT_EQ(pass.height, 60);
    EXPECT_EQ(rowLayout.sizeThatFits(300, children), QSizeF(300, 60));

    // Centred in its line: the menu is 20 high in a 30 high line.
    const QList<Layout::Frame> frames = rowLayout.frames(300, children);
    ASSERT_EQ(frames.size(), 5);
    EXPECT_EQ(frames.at(4).y, 30 + 5);
    EXPECT_EQ(frames.at(0).y, 0);

    // Wide enough: all on one line, the field taking what is left.
    const Layout::Pass wide = rowLayout.placements(600, children);
    EXPECT_EQ(wide.lines.size(), 1);
    EXPECT_EQ(wide.placements.at(2).x, 182);
    EXPECT_EQ(wide.placements.at(2).width, 600 - 182 - 26 - 28 - 12);

    // Narrow: the second button wraps, then the group wraps again.
    const Layout::Pass narrow = rowLayout.placements(150, children);
    EXPECT_EQ(narrow.placements.at(1).rowIdx, 1);
    EXPECT_EQ(narrow.placements.at(1).x, 0);
    EXPECT_EQ(narrow.placements.at(2).rowIdx, 2);
    EXPECT_EQ(narrow.placements.at(2).width, 120);
}

TEST(AttentionInteractionLayout, EdgeCases)
{
    // No buttons: the group stays on line 0 even when it does not fit.
    const QList<Layout::Child> groupOnly
        = { child(Role::input, 0, 30), child(Role::send, 26, 26), child(Role::menu, 28, 28) };
    const Layout::Pass pass = rowLayout.placements(100, groupOnly);
    EXPECT_EQ(pass.lines.size(), 1);
    EXPECT_EQ(pass.placements.at(0).width, 120);
    EXPECT_EQ(pass.placements.at(2).x, 120 + 6 + 26 + 6);

    // Without a width: one line, the field counted at least the minimum.
    EXPECT_EQ(rowLayout.sizeThatFits(std::nullopt, groupOnly), QSizeF(120 + 26 + 28 + 12, 30));
    EXPECT_EQ(rowLayout.sizeThatFits(std::nullopt, {}), QSizeF(0, 0));

    // Missing menu: nothing placed at all.
    const QList<Layout::Child> noMenu
        = { child(Role::button, 40, 20), child(Role::input, 0, 30), child(Role::send, 26, 26) };
    const Layout::Pass none = rowLayout.placements(300, noMenu);
    EXPECT_TRUE(none.placements.isEmpty());
    EXPECT_TRUE(none.lines.isEmpty());
    EXPECT_EQ(none.height, 0);

    // An empty button is skipped; the last input of several is the one placed.
    const QList<Layout::Child> extras = { child(Role::button, 0, 0), child(Role::input, 0, 30),
        child(Role::input, 0, 32), child(Role::send, 26, 26), child(Role::menu, 28, 28) };
    const Layout::Pass skipped = rowLayout.placements(300, extras);
    ASSERT_EQ(skipped.placements.size(), 3);
    EXPECT_EQ(skipped.placements.at(0).subviewIdx, 2);
    EXPECT_EQ(skipped.placements.at(0).x, 0);
}
