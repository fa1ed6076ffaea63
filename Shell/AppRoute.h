#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

// The shell's navigation vocabulary: what the shell can show beside the chat. Every route but
// settings is a module of the right panel; settings is shown detached, in place of the chat and
// the right panel.

namespace VorixShell {
// The module's name.
inline constexpr QLatin1String name { "VorixShell" };
} // namespace VorixShell

enum class WorkingMemoryTab { all, active, overdue, completed };
enum class ToolkitTab { tools, skills, mcp };
enum class UsageMode { default_, fullPage, limitReached };
enum class SettingsCategory {
    accountSecurity,
    language,
    modelsServices,
    devices,
    heartbeatMonitoring,
    advanced,
    about,
    storage,
};

// Every settings category, in order.
inline constexpr SettingsCategory allSettingsCategories[] = { SettingsCategory::accountSecurity,
    SettingsCategory::language, SettingsCategory::modelsServices, SettingsCategory::devices,
    SettingsCategory::heartbeatMonitoring, SettingsCategory::advanced, SettingsCategory::about,
    SettingsCategory::storage };

// Where a route's content belongs.
enum class RouteScope { sessionScoped, global, globalDetached };
QString toRaw(RouteScope scope);
// Exact, case-sensitive match of a raw value; anything else is no scope.
std::optional<RouteScope> routeScopeFromRaw(QStringView raw);

// How a route is presented on each surface.
struct RouteSurfaceHint
{
    enum class Desktop { rightPanelSegment, detached };
    enum class Mobile { bottomTab, sessionContextSheet, settingsDetached, hubLink };

    Desktop desktop = Desktop::rightPanelSegment;
    Mobile mobile = Mobile::bottomTab;

    bool operator==(const RouteSurfaceHint&) const = default;
};
size_t qHash(const RouteSurfaceHint& hint, size_t seed = 0) noexcept;

// How the shell lays out the current route: the session's chat and right panel, or a detached
// surface in their place.
enum class ShellLayoutMode { sessionAnchored, sessionDetached };

// One route. Four kinds carry a value (a tab, a mode, a settings category); two routes are equal
// when kind and carried value are equal.
class AppRoute
{
public:
    enum class Kind {
        dashboard,
        workingMemory,
        toolkit,
        usage,
        settings,
        knowledge,
        vault,
        heartbeat,
        localExecutor,
        browserTools,
    };

    AppRoute() = default;

    static AppRoute dashboard() { return AppRoute(Kind::dashboard); }
    static AppRoute workingMemory(WorkingMemoryTab tab);
    static AppRoute toolkit(ToolkitTab tab);
    static AppRoute usage(UsageMode mode);
    static AppRoute settings(SettingsCategory category);
    static AppRoute knowledge() { return AppRoute(Kind::knowledge); }
    static AppRoute vault() { return AppRoute(Kind::vault); }
    static AppRoute heartbeat() { return AppRoute(Kind::heartbeat); }
    static AppRoute localExecutor() { return AppRoute(Kind::localExecutor); }
    static AppRoute browserTools() { return AppRoute(Kind::browserTools); }

    Kind kind() const { return m_kind; }
    // The carried value of the four carrying kinds (nothing for the others).
    std::optional<WorkingMemoryTab> workingMemoryTab() const;
    std::optional<ToolkitTab> toolkitTab() const;
    std::optional<UsageMode> usageMode() const;
    std::optional<SettingsCategory> settingsCategory() const;

    // The kind's name ("dashboard", "workingMemory"...); the carried value is ignored.
    QString routeID() const;
    RouteScope scope() const;
    RouteSurfaceHint surfaceHint() const;
    ShellLayoutMode layoutMode() const;

    bool operator==(const AppRoute&) const = default;

private:
    AppRoute(Kind kind, int carried = 0)
        : m_kind(kind)
        , m_carried(carried)
    {
    }

    Kind m_kind = Kind::dashboard;
    // The carried enumeration's value for the four carrying kinds, else 0.
    int m_carried = 0;
};
size_t qHash(const AppRoute& route, size_t seed = 0) noexcept;
