/*
 * Checks the state and the lookup tables behind the shell's navigation and layout, without showing
 * a window. The navigation tests send routes through a fresh ShellViewModel and read back its
 * route, settings and right panel state, or count its change signals. The route tests compare
 * AppRoute values with a table of fixed expectations and with the generated list of route IDs. The
 * layout tests resolve window widths to breakpoints and column widths, with the values around each
 * limit.
 */
#include "Shell/AppRoute.h"
#include "Shell/GeneratedShellRoutes.h"
#include "Shell/ShellBreakpoint.h"
#include "Shell/ShellColumnWidths.h"
#include "Shell/ShellViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// createInitial() returns a plain pointer, and the unique_ptr frees the model at the end of each
// test. The tests rely on its starting route being the dashboard.
std::unique_ptr<ShellViewModel> initialModel()
{
    return std::unique_ptr<ShellViewModel>(ShellViewModel::createInitial());
}

TEST(ShellNavigation, SettingsRemembersTheAnchoredRouteAndClosingReturnsToIt)
{
    auto model = initialModel();
    model->navigate(AppRoute::settings(SettingsCategory::devices));
    EXPECT_EQ(model->route(), AppRoute::settings(SettingsCategory::devices));
    // Nothing was navigated to before, so the remembered route is the dashboard the model started
    // on.
    EXPECT_EQ(model->settingsState().previousSessionAnchoredRoute, AppRoute::dashboard());
    EXPECT_EQ(model->settingsState().selectedCategory, SettingsCategory::devices);
    // Settings is a detached route, so the right panel keeps the selection it had.
    EXPECT_EQ(model->rightPanelState().selectedRoute, AppRoute::dashboard());

    // A second settings category keeps the remembered route.
    model->navigate(AppRoute::settings(SettingsCategory::about));
    EXPECT_EQ(model->settingsState().previousSessionAnchoredRoute, AppRoute::dashboard());
    EXPECT_EQ(model->settingsState().selectedCategory, SettingsCategory::about);

    model->returnToSessionAnchoredRoute();
    EXPECT_EQ(model->route(), AppRoute::dashboard());
    EXPECT_EQ(model->rightPanelState().selectedRoute, AppRoute::dashboard());
    // Leaving settings does not reset the category; the last one chosen stays selected.
    EXPECT_EQ(model->settingsState().selectedCategory, SettingsCategory::about);
}

TEST(ShellNavigation, ClosingSettingsRestoresTheCarriedTab)
{
    auto model = initialModel();
    // The tab is part of the route, so what is remembered must be the whole value and not just its
    // ID.
    model->navigate(AppRoute::workingMemory(WorkingMemoryTab::overdue));
    model->navigate(AppRoute::settings(SettingsCategory::language));
    model->returnToSessionAnchoredRoute();
    EXPECT_EQ(model->route(), AppRoute::workingMemory(WorkingMemoryTab::overdue));
    EXPECT_EQ(
        model->rightPanelState().selectedRoute, AppRoute::workingMemory(WorkingMemoryTab::overdue));
}

TEST(ShellNavigation, ClosingSettingsWhenNoneAreShownStillNavigates)
{
    auto model = initialModel();
    model->navigate(AppRoute::vault());
    // Settings was never entered, so the vault was not remembered and the return goes to the
    // initial dashboard.
    model->returnToSessionAnchoredRoute();
    EXPECT_EQ(model->route(), AppRoute::dashboard());
}

TEST(ShellNavigation, AnchoredNavigationLeavesAHiddenPanelHidden)
{
    auto model = initialModel();
    // The state is read as a copy, so the change takes effect only once it is set back.
    RightPanelState hidden = model->rightPanelState();
    hidden.isVisible = false;
    model->setRightPanelState(hidden);
    model->navigate(AppRoute::toolkit(ToolkitTab::skills));
    EXPECT_EQ(model->rightPanelState().selectedRoute, AppRoute::toolkit(ToolkitTab::skills));
    EXPECT_FALSE(model->rightPanelState().isVisible);
    EXPECT_TRUE(model->sidebarState().isVisible);
}

TEST(ShellNavigation, EveryWriteAnnouncesAChangeEvenWhenEqual)
{
    auto model = initialModel();
    QSignalSpy routes(model.get(), &ShellViewModel::routeChanged);
    QSignalSpy settings(model.get(), &ShellViewModel::settingsStateChanged);
    QSignalSpy panel(model.get(), &ShellViewModel::rightPanelStateChanged);

    model->navigate(AppRoute::settings(SettingsCategory::storage));
    EXPECT_EQ(routes.count(), 1);
    // Entering settings announces its state twice but the route just once, and it leaves the panel
    // alone.
    EXPECT_EQ(settings.count(), 2);
    EXPECT_EQ(panel.count(), 0);

    model->navigate(AppRoute::dashboard());
    model->navigate(AppRoute::dashboard());
    // One change from settings plus two from the dashboard calls: the second dashboard call is
    // announced although the route is already the same.
    EXPECT_EQ(routes.count(), 3);
    EXPECT_EQ(panel.count(), 2);
}

TEST(AppRouteTable, IdentityScopeHintAndLayout)
{
    using D = RouteSurfaceHint::Desktop;
    using M = RouteSurfaceHint::Mobile;
    // One expected line per route; the ID also labels a failure through SCOPED_TRACE.
    struct Row
    {
        AppRoute route;
        const char* id;
        RouteScope scope;
        RouteSurfaceHint hint;
        ShellLayoutMode layout;
    };
    const ShellLayoutMode anchored = ShellLayoutMode::sessionAnchored;
    const Row rows[] = {
        { AppRoute::dashboard(), "dashboard", RouteScope::global,
            { D::rightPanelSegment, M::bottomTab }, anchored },
        { AppRoute::workingMemory(WorkingMemoryTab::active), "workingMemory",
            RouteScope::sessionScoped, { D::rightPanelSegment, M::sessionContextSheet }, anchored },
        { AppRoute::toolkit(ToolkitTab::mcp), "toolkit", RouteScope::global,
            { D::rightPanelSegment, M::bottomTab }, anchored },
        { AppRoute::usage(UsageMode::fullPage), "usage", RouteScope::global,
            { D::rightPanelSegment, M::bottomTab }, anchored },
        { AppRoute::settings(SettingsCategory::about), "settings", RouteScope::globalDetached,
            { D::detached, M::settingsDetached }, ShellLayoutMode::sessionDetached },
        { AppRoute::knowledge(), "knowledge", RouteScope::global,
            { D::rightPanelSegment, M::hubLink }, anchored },
        { AppRoute::vault(), "vault", RouteScope::global, { D::rightPanelSegment, M::hubLink },
            anchored },
        { AppRoute::heartbeat(), "heartbeat", RouteScope::global,
            { D::rightPanelSegment, M::hubLink }, anchored },
        { AppRoute::localExecutor(), "localExecutor", RouteScope::global,
            { D::rightPanelSegment, M::hubLink }, anchored },
        { AppRoute::browserTools(), "browserTools", RouteScope::global,
            { D::rightPanelSegment, M::hubLink }, anchored },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.route.routeID(), QLatin1String(row.id));
        EXPECT_EQ(row.route.scope(), row.scope);
        EXPECT_EQ(row.route.surfaceHint(), row.hint);
        EXPECT_EQ(row.route.layoutMode(), row.layout);
        EXPECT_TRUE(GeneratedShellRoutes::routeIDs().contains(row.route.routeID()));
    }
    // The ten rows have ten different IDs, each found in the generated list, so a size of 10 means
    // the table and the list cover the same routes. A new generated route needs a new row here.
    EXPECT_EQ(GeneratedShellRoutes::routeIDs().size(), 10);
}

TEST(AppRouteTable, CarriedValuesTellRoutesApart)
{
    const AppRoute all = AppRoute::workingMemory(WorkingMemoryTab::all);
    const AppRoute active = AppRoute::workingMemory(WorkingMemoryTab::active);
    EXPECT_NE(all, active);
    // The ID names only the kind of route, so it cannot tell two tabs of the same kind apart;
    // equality can.
    EXPECT_EQ(all.routeID(), active.routeID());
    // A hash may collide for unequal values, so this checks that the tab takes part in the hash.
    // The next check, equal routes giving equal hashes, is the one a QHash key depends on.
    EXPECT_NE(qHash(all), qHash(active));
    EXPECT_EQ(qHash(all), qHash(AppRoute::workingMemory(WorkingMemoryTab::all)));
    EXPECT_EQ(active.workingMemoryTab(), WorkingMemoryTab::active);
    // Asking a route for a value that belongs to another kind gives an empty result.
    EXPECT_FALSE(active.toolkitTab());
}

TEST(AppRouteTable, ScopeRawValuesAreExact)
{
    // Matching is case-sensitive: "Global" is refused for its capital letter, and empty text gives
    // nullopt instead of a default scope.
    EXPECT_EQ(routeScopeFromRaw(u"globalDetached"), RouteScope::globalDetached);
    EXPECT_EQ(routeScopeFromRaw(u"Global"), std::nullopt);
    EXPECT_EQ(routeScopeFromRaw(u""), std::nullopt);
}

TEST(ShellLayout, BreakpointsAtTheirInclusiveLowerBounds)
{
    // Each limit is tested just below and exactly on it: 699.9 is still single, while 700 is
    // already twoPane.
    const std::pair<double, ShellBreakpoint> rows[] = {
        { 699.9, ShellBreakpoint::single },
        { 700, ShellBreakpoint::twoPane },
        { 1099.9, ShellBreakpoint::twoPane },
        { 1100, ShellBreakpoint::threeColumnScaled },
        { 1499.9, ShellBreakpoint::threeColumnScaled },
        { 1500, ShellBreakpoint::threeColumnSpec },
    };
    for (const auto& [width, expected] : rows)
        EXPECT_EQ(ShellBreakpoints::resolve(width), expected) << width;
}

TEST(ShellLayout, ColumnWidthsScaleBelowTheDesignWidthOnly)
{
    // Widths scale by width / 1920 and stop growing there. For 960 the factor is 0.5, so 274, 870
    // and 776 become 137, 435 and 388; for 1200 it is 0.625, giving 171.25, 543.75 and 485. A zero
    // or negative width falls back to the full design widths.
    const struct
    {
        double width;
        ShellColumnWidths expected;
    } rows[] = {
        { 960, { 137, 435, 388 } },
        { 1200, { 171.25, 543.75, 485 } },
        { 1920, { 274, 870, 776 } },
        { 2560, { 274, 870, 776 } },
        { 0, { 274, 870, 776 } },
        { -5, { 274, 870, 776 } },
    };
    for (const auto& row : rows) {
        const ShellColumnWidths widths = ShellColumnWidths::resolve(row.width);
        EXPECT_DOUBLE_EQ(widths.sidebar, row.expected.sidebar) << row.width;
        EXPECT_DOUBLE_EQ(widths.center, row.expected.center) << row.width;
        EXPECT_DOUBLE_EQ(widths.rightPanel, row.expected.rightPanel) << row.width;
    }
    // The detached column takes the place of the centre and the right panel: 435 + 388 = 823.
    EXPECT_DOUBLE_EQ(ShellColumnWidths::resolve(960).sessionDetachedContent(), 823);
}

} // namespace
