/*
 * Maps a route, held as a kind plus one integer, to what the shell needs to show it. The factories
 * narrow a tab, mode or category to that integer, and the optional accessors turn it back only
 * when the kind matches. Identifier, scope and surface hint are switches over the kind alone, so
 * the carried value never affects them. The layout mode goes through the identifier instead,
 * looking it up in a generated collection.
 */
#include "AppRoute.h"

#include "GeneratedShellRoutes.h"

namespace {
using Desktop = RouteSurfaceHint::Desktop;
using Mobile = RouteSurfaceHint::Mobile;

// The integer means nothing without its kind: 1 is `active`, `skills`, `fullPage` or `language`
// depending on the enumeration. Checking the kind first makes toolkitTab() on settings(language)
// return nothing rather than `skills`.
template <typename Enum>
std::optional<Enum> carriedIf(AppRoute::Kind kind, AppRoute::Kind wanted, int carried)
{
    if (kind != wanted)
        return std::nullopt;
    return static_cast<Enum>(carried);
}
} // namespace

QString toRaw(RouteScope scope)
{
    switch (scope) {
    case RouteScope::sessionScoped:
        return QStringLiteral("sessionScoped");
    case RouteScope::global:
        return QStringLiteral("global");
    case RouteScope::globalDetached:
        return QStringLiteral("globalDetached");
    }
    // Reached only by a value outside the enumeration; with no `default`, a compiler can warn when
    // a new scope lacks a case.
    return {};
}

std::optional<RouteScope> routeScopeFromRaw(QStringView raw)
{
    // Comparing against toRaw() keeps the spellings in one place, but a new scope must also be
    // added to this list or its raw value will not parse.
    for (const RouteScope scope :
        { RouteScope::sessionScoped, RouteScope::global, RouteScope::globalDetached }) {
        if (raw == toRaw(scope))
            return scope;
    }
    return std::nullopt;
}

size_t qHash(const RouteSurfaceHint& hint, size_t seed) noexcept
{
    return qHashMulti(seed, int(hint.desktop), int(hint.mobile));
}

AppRoute AppRoute::workingMemory(WorkingMemoryTab tab)
{
    return AppRoute(Kind::workingMemory, int(tab));
}

AppRoute AppRoute::toolkit(ToolkitTab tab) { return AppRoute(Kind::toolkit, int(tab)); }

AppRoute AppRoute::usage(UsageMode mode) { return AppRoute(Kind::usage, int(mode)); }

AppRoute AppRoute::settings(SettingsCategory category)
{
    return AppRoute(Kind::settings, int(category));
}

std::optional<WorkingMemoryTab> AppRoute::workingMemoryTab() const
{
    return carriedIf<WorkingMemoryTab>(m_kind, Kind::workingMemory, m_carried);
}

std::optional<ToolkitTab> AppRoute::toolkitTab() const
{
    return carriedIf<ToolkitTab>(m_kind, Kind::toolkit, m_carried);
}

std::optional<UsageMode> AppRoute::usageMode() const
{
    return carriedIf<UsageMode>(m_kind, Kind::usage, m_carried);
}

std::optional<SettingsCategory> AppRoute::settingsCategory() const
{
    return carriedIf<SettingsCategory>(m_kind, Kind::settings, m_carried);
}

QString AppRoute::routeID() const
{
    switch (m_kind) {
    case Kind::dashboard:
        return QStringLiteral("dashboard");
    case Kind::workingMemory:
        return QStringLiteral("workingMemory");
    case Kind::toolkit:
        return QStringLiteral("toolkit");
    case Kind::usage:
        return QStringLiteral("usage");
    case Kind::settings:
        return QStringLiteral("settings");
    case Kind::knowledge:
        return QStringLiteral("knowledge");
    case Kind::vault:
        return QStringLiteral("vault");
    case Kind::heartbeat:
        return QStringLiteral("heartbeat");
    case Kind::localExecutor:
        return QStringLiteral("localExecutor");
    case Kind::browserTools:
        return QStringLiteral("browserTools");
    }
    return {};
}

RouteScope AppRoute::scope() const
{
    switch (m_kind) {
    case Kind::workingMemory:
        return RouteScope::sessionScoped;
    case Kind::settings:
        return RouteScope::globalDetached;
    // A new kind lands here without a compiler warning, as it does in surfaceHint().
    default:
        return RouteScope::global;
    }
}

RouteSurfaceHint AppRoute::surfaceHint() const
{
    switch (m_kind) {
    case Kind::dashboard:
    case Kind::toolkit:
    case Kind::usage:
        return { Desktop::rightPanelSegment, Mobile::bottomTab };
    case Kind::workingMemory:
        return { Desktop::rightPanelSegment, Mobile::sessionContextSheet };
    case Kind::settings:
        return { Desktop::detached, Mobile::settingsDetached };
    default:
        return { Desktop::rightPanelSegment, Mobile::hubLink };
    }
}

ShellLayoutMode AppRoute::layoutMode() const
{
    // Independent of scope(): changing a route's scope does not change its layout. The identifier
    // has to match the generated spelling exactly, otherwise the route counts as anchored.
    return GeneratedShellRoutes::sessionDetachedRouteIDs().contains(routeID())
        ? ShellLayoutMode::sessionDetached
        : ShellLayoutMode::sessionAnchored;
}

size_t qHash(const AppRoute& route, size_t seed) noexcept
{
    // At most one accessor holds a value, so the order of the tests does not matter. Kinds without
    // one hash 0, as does toolkit(tools); mixing in the kind tells them apart.
    const auto carried = route.workingMemoryTab() ? int(*route.workingMemoryTab())
        : route.toolkitTab()                      ? int(*route.toolkitTab())
        : route.usageMode()                       ? int(*route.usageMode())
        : route.settingsCategory()                ? int(*route.settingsCategory())
                                                  : 0;
    return qHashMulti(seed, int(route.kind()), carried);
}
