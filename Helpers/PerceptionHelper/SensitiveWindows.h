#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include <QHash>
#include <QSet>

namespace Perception {

// Which windows belong to applications on the sensitive-applications list: a window one of whose
// ids the list matches, and every window of a process that has such a window or whose application
// the list matches, of the same group (client leader) as such a window, or transient for one.
// Windows are judged as readings of the desktop show them, so a window mapped after the capture
// began counts as soon as a reading has it.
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
    // Notes a sensitive window's process, group and id; whether any of them was new.
    bool note(const WindowInfo& window);

    SensitiveAppsConfig m_config;
    QSet<qint64> m_processes;
    QSet<quint64> m_leaders;
    QSet<quint64> m_windows;
    // Verdicts by a window's ids, never by its id: a window's class may be set after it was
    // mapped, and an id may be used again by another application's window.
    mutable QHash<QString, bool> m_judged;
};

// Whether nothing tells whose the window is: no process, no window class or other id, and no
// window of `reading` it is transient for or shares a group leader with.
bool ownerUnknown(const WindowInfo& window, const QList<WindowInfo>& reading);

// The id of the application that a block-list pattern matches: its desktop-file id first, then
// the other names its windows go by, so a list entry written either way blocks it.
std::optional<QString> sensitiveIdOf(
    const SensitiveAppsConfig& config, const RunningApplication& app);

} // namespace Perception
