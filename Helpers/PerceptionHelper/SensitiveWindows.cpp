/*
 * Spreads the block list's verdict from applications and window ids to the windows related to
 * them. The constructor notes the processes of listed applications, learn() adds what each reading
 * of the desktop shows, and contains() answers from both. What was noted is never dropped, so a
 * window stays sensitive for the life of the object.
 */
#include "Helpers/PerceptionHelper/SensitiveWindows.h"

#include <algorithm>

namespace Perception {

std::optional<QString> sensitiveIdOf(
    const SensitiveAppsConfig& config, const RunningApplication& app)
{
    // Empty ids are skipped because the pattern "*" would match them.
    if (!app.bundleId.isEmpty() && config.matchingPattern(app.bundleId))
        return app.bundleId;
    for (const QString& id : app.otherIds)
        if (!id.isEmpty() && config.matchingPattern(id))
            return id;
    return std::nullopt;
}

bool ownerUnknown(const WindowInfo& window, const QList<WindowInfo>& reading)
{
    if (window.ownerPid > 0 || !window.ids.isEmpty())
        return false;
    // A window may name itself as its group leader, so it is left out of the search; a link counts
    // only when another window of the reading bears it out.
    return std::none_of(reading.cbegin(), reading.cend(), [&](const WindowInfo& other) {
        return other.id != window.id
            && ((window.transientFor != 0 && other.id == window.transientFor)
                || (window.leader != 0
                    && (other.id == window.leader || other.leader == window.leader)));
    });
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
    // The separator keeps the ids "a", "bc" apart from "ab", "c".
    const QString key = window.ids.join(QChar(0));
    const auto judged = m_judged.constFind(key);
    if (judged != m_judged.constEnd())
        return *judged;
    bool match = false;
    for (const QString& id : window.ids)
        if (!id.isEmpty() && m_config.matchingPattern(id)) {
            match = true;
            break;
        }
    m_judged.insert(key, match);
    return match;
}

bool SensitiveWindows::note(const WindowInfo& window)
{
    bool grew = false;
    const auto add = [&grew](auto& set, auto value) {
        if (value != 0 && !set.contains(value)) {
            set.insert(value);
            grew = true;
        }
    };
    add(m_windows, window.id);
    if (window.ownerPid > 0)
        add(m_processes, window.ownerPid);
    add(m_leaders, window.leader);
    return grew;
}

void SensitiveWindows::learn(const QList<WindowInfo>& windows)
{
    // A window may be sensitive only through another of the reading (a menu transient for a
    // dialog that is transient for the sensitive main window): judged again until nothing new.
    for (bool grew = true; grew;) {
        // With menu 3 transient for dialog 2, itself transient for listed window 1, and no other
        // link, the order 3, 2, 1 notes 1 in the first pass, 2 in the second and 3 in the third;
        // the fourth finds nothing new and ends the loop.
        grew = false;
        for (const WindowInfo& window : windows)
            if (contains(window) && note(window))
                grew = true;
    }
}

bool SensitiveWindows::contains(const WindowInfo& window) const
{
    // Follows a single link, so longer chains are found only after learn() has seen the reading.
    return m_windows.contains(window.id)
        || (window.ownerPid > 0 && m_processes.contains(window.ownerPid))
        || (window.leader != 0 && m_leaders.contains(window.leader))
        || (window.transientFor != 0 && m_windows.contains(window.transientFor)) || matches(window);
}

} // namespace Perception
