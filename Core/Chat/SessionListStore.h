#pragma once

#include "Core/Chat/ChatSessionSummary.h"
#include "Core/Chat/ModelSelectionState.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The session rows of the sidebar and the sessions sheet, the selected session, the open sidebar
// tab and the model chooser state. Plain writes notify only on a real change; the `edit…`
// operations always notify. The controller computes every list and writes it here.
class SessionListStore : public QObject
{
    Q_OBJECT
public:
    explicit SessionListStore(QList<ChatSessionSummary> sessions = {},
        std::optional<QString> selectedSessionID = std::nullopt,
        SidebarSessionTab selectedSidebarTab = SidebarSessionTab::my,
        ModelSelectionState modelSelection = {}, QObject* parent = nullptr);

    const QList<ChatSessionSummary>& sessions() const { return m_sessions; }
    void setSessions(const QList<ChatSessionSummary>& sessions);
    void editSessions(const std::function<void(QList<ChatSessionSummary>&)>& edit);

    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    void setSelectedSessionID(const std::optional<QString>& sessionID);

    SidebarSessionTab selectedSidebarTab() const { return m_selectedSidebarTab; }
    void setSelectedSidebarTab(SidebarSessionTab tab);

    const ModelSelectionState& modelSelection() const { return m_modelSelection; }
    void setModelSelection(const ModelSelectionState& selection);
    void editModelSelection(const std::function<void(ModelSelectionState&)>& edit);

    // The last reload of the list failed: the rows are what an earlier one loaded and may not
    // be current.
    bool isOutOfDate() const { return m_isOutOfDate; }
    // false: a load answered (the list is current, and from then on it has been loaded once).
    void setOutOfDate(bool outOfDate);
    // A load has answered at least once: before, the list holds nothing of the backend's.
    bool hasLoaded() const { return m_hasLoaded; }

    // The first row with the selected id; none when nothing is selected or no row has it.
    std::optional<ChatSessionSummary> selectedSession() const;
    // The position of the first row with that id, or -1.
    qsizetype indexOfSession(const QString& sessionID) const;

Q_SIGNALS:
    void sessionsChanged();
    void selectedSessionIDChanged();
    void selectedSidebarTabChanged();
    void modelSelectionChanged();
    void isOutOfDateChanged();

private:
    QList<ChatSessionSummary> m_sessions;
    std::optional<QString> m_selectedSessionID;
    SidebarSessionTab m_selectedSidebarTab = SidebarSessionTab::my;
    ModelSelectionState m_modelSelection;
    bool m_isOutOfDate = false;
    bool m_hasLoaded = false;
};
