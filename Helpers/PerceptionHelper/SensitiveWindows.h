#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include <QHash>
#include <QSet>

namespace Perception {

// Which windows belong to applications on the sensitive-applications list: a window one of whose
// ids the list matches, and every window of a process that has such a window or whose application
// the list matches. Windows are judged as readings of the desktop show them, so a window mapped
// after the capture began counts as soon as a reading has it.
class SensitiveWindows
{
public:
    // Nothing is sensitive.
    SensitiveWindows() = default;
    SensitiveWindows(
        SensitiveAppsConfig config, const QList<RunningApplication>& applications = {});

    // Judges the windows of one reading that were not judged yet.
    void learn(const QList<WindowInfo>& windows);
    // Whether the window is sensitive, by what is known so far and by its own ids.
    bool contains(const WindowInfo& window) const;

private:
    bool matches(const WindowInfo& window) const;

    SensitiveAppsConfig m_config;
    QSet<qint64> m_processes;
    // Windows judged so far, by id (a window's ids do not change while it exists).
    mutable QHash<quint64, bool> m_judged;
};

// The id of the application that a block-list pattern matches: its desktop-file id first, then
// the other names its windows go by, so a list entry written either way blocks it.
std::optional<QString> sensitiveIdOf(
    const SensitiveAppsConfig& config, const RunningApplication& app);

} // namespace Perception
