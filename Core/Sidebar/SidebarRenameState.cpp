/*
 * Tracks a single inline rename from begin to commit or cancel. The id of the row decides whether
 * an event still counts: commit and focusChanged ignore a row that does not match it.
 */
#include "SidebarRenameState.h"

void SidebarRenameState::begin(const QString& sessionID, const QString& title)
{
    m_draft = title;
    m_renamingSessionID = sessionID;
    m_focused = true;
}

std::optional<SidebarRenameState::Request> SidebarRenameState::commit(
    const QString& sessionID, const QString& currentTitle)
{
    if (m_renamingSessionID != sessionID)
        return std::nullopt;
    // Copied before the state is cleared. The rename ends even when no request results, so a
    // following focus loss finds nothing to commit.
    const QString draft = m_draft;
    m_renamingSessionID.reset();
    m_draft.clear();
    m_focused = false;
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == currentTitle)
        return std::nullopt;
    return Request { sessionID, trimmed };
}

std::optional<SidebarRenameState::Request> SidebarRenameState::focusChanged(
    bool focused, const QString& sessionID, const QString& currentTitle)
{
    if (focused || m_renamingSessionID != sessionID)
        return std::nullopt;
    return commit(sessionID, currentTitle);
}

void SidebarRenameState::cancel()
{
    m_renamingSessionID.reset();
    m_draft.clear();
    m_focused = false;
}
