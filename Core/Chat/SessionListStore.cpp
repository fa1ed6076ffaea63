/*
 * Holds the session list's state and signals its readers when it changes. The setters compare,
 * store, then signal, so a slot already reads the new value; the edit operations change the value
 * in place and signal without comparing. The selection is kept as an id and looked up in the rows
 * on each call, so it may name a session the list does not hold.
 */
#include "SessionListStore.h"

SessionListStore::SessionListStore(QList<ChatSessionSummary> sessions,
    std::optional<QString> selectedSessionID, SidebarSessionTab selectedSidebarTab,
    ModelSelectionState modelSelection, QObject* parent)
    : QObject(parent)
    , m_sessions(std::move(sessions))
    , m_selectedSessionID(std::move(selectedSessionID))
    , m_selectedSidebarTab(selectedSidebarTab)
    , m_modelSelection(std::move(modelSelection))
{
}

void SessionListStore::setSessions(const QList<ChatSessionSummary>& sessions)
{
    // Compared before the assignment, since afterwards the two are equal.
    const bool changed = sessions != m_sessions;
    m_sessions = sessions;
    if (changed)
        Q_EMIT sessionsChanged();
}

void SessionListStore::editSessions(const std::function<void(QList<ChatSessionSummary>&)>& edit)
{
    edit(m_sessions);
    Q_EMIT sessionsChanged();
}

void SessionListStore::setSelectedSessionID(const std::optional<QString>& sessionID)
{
    const bool changed = sessionID != m_selectedSessionID;
    m_selectedSessionID = sessionID;
    if (changed)
        Q_EMIT selectedSessionIDChanged();
}

void SessionListStore::setSelectedSidebarTab(SidebarSessionTab tab)
{
    const bool changed = tab != m_selectedSidebarTab;
    m_selectedSidebarTab = tab;
    if (changed)
        Q_EMIT selectedSidebarTabChanged();
}

void SessionListStore::setOutOfDate(bool outOfDate)
{
    // Once true this stays true, even when a later reload fails. A first successful load leaves
    // the out-of-date flag at false yet still signals, because the loaded flag goes from false to
    // true.
    const bool loaded = m_hasLoaded || !outOfDate;
    if (outOfDate == m_isOutOfDate && loaded == m_hasLoaded)
        return;
    m_isOutOfDate = outOfDate;
    m_hasLoaded = loaded;
    Q_EMIT isOutOfDateChanged();
}

void SessionListStore::setModelSelection(const ModelSelectionState& selection)
{
    const bool changed = !(selection == m_modelSelection);
    m_modelSelection = selection;
    if (changed)
        Q_EMIT modelSelectionChanged();
}

void SessionListStore::editModelSelection(const std::function<void(ModelSelectionState&)>& edit)
{
    edit(m_modelSelection);
    Q_EMIT modelSelectionChanged();
}

std::optional<ChatSessionSummary> SessionListStore::selectedSession() const
{
    if (!m_selectedSessionID)
        return std::nullopt;
    // The id can outlive its row, since replacing the rows leaves the selection alone.
    const qsizetype index = indexOfSession(*m_selectedSessionID);
    if (index < 0)
        return std::nullopt;
    return m_sessions[index];
}

qsizetype SessionListStore::indexOfSession(const QString& sessionID) const
{
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].id == sessionID)
            return i;
    }
    return -1;
}
