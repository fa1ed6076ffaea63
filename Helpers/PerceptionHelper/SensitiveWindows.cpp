#include "Helpers/PerceptionHelper/SensitiveWindows.h"

namespace Perception {

std::optional<QString> sensitiveIdOf(
    const SensitiveAppsConfig& config, const RunningApplication& app)
{
    if (!app.bundleId.isEmpty() && config.matchingPattern(app.bundleId))
        return app.bundleId;
    for (const QString& id : app.otherIds)
        if (!id.isEmpty() && config.matchingPattern(id))
            return id;
    return std::nullopt;
}

SensitiveWindows::SensitiveWindows(
    SensitiveAppsConfig config, const QList<RunningApplication>& applications)
    : m_config(std::move(config))
{
    for (const RunningApplication& app : applications)
        if (app.pid > 0 && sensitiveIdOf(m_config, app))
            m_processes.insert(app.pid);
}

bool SensitiveWindows::matches(const WindowInfo& window) const
{
    const auto judged = m_judged.constFind(window.id);
    if (judged != m_judged.constEnd())
        return *judged;
    bool match = false;
    for (const QString& id : window.ids)
        if (!id.isEmpty() && m_config.matchingPattern(id)) {
            match = true;
            break;
        }
    m_judged.insert(window.id, match);
    return match;
}

void SensitiveWindows::learn(const QList<WindowInfo>& windows)
{
    // Windows without a process (no _NET_WM_PID) are judged one by one: they share no owner.
    for (const WindowInfo& window : windows)
        if (window.ownerPid > 0 && matches(window))
            m_processes.insert(window.ownerPid);
}

bool SensitiveWindows::contains(const WindowInfo& window) const
{
    return (window.ownerPid > 0 && m_processes.contains(window.ownerPid)) || matches(window);
}

} // namespace Perception
