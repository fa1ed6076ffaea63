/*
 * Connects a WorkingMemoryPanel to the inputs of the right panel. The constructor gives the panel
 * wrappers that look up m_actions when they are called, so setInputs() can replace the closures
 * without rebuilding the panel.
 */
#include "VorixUI/RightPanel/WorkingMemoryModule.h"

#include "VorixUI/RightPanel/WorkingMemoryPanel.h"

#include <QVBoxLayout>

WorkingMemoryModule::WorkingMemoryModule(const RightPanelModuleInputs& inputs, QWidget* parent)
    : RightPanelModule(parent)
    , m_actions(inputs.actions)
{
    setObjectName(QStringLiteral("workingMemoryModule"));
    // An action absent now stays absent (its control is hidden); a present one always calls the
    // closure of the latest inputs.
    const RightPanelActions& a = inputs.actions;
    WorkingMemoryPanel::Actions actions;
    // Pin, delete and content update return their result, because the panel waits for the outcome;
    // the other wrappers return nothing.
    if (a.pinWorkingMemory)
        actions.onPin = [this](const QString& text) { return m_actions.pinWorkingMemory(text); };
    if (a.unpinWorkingMemory)
        actions.onUnpin = [this](const QString& id) { m_actions.unpinWorkingMemory(id); };
    if (a.deleteWorkingMemory)
        actions.onDelete = [this](const QString& id) { return m_actions.deleteWorkingMemory(id); };
    if (a.updateWorkingMemoryContent)
        actions.onUpdateContent = [this](const QString& id, const QString& content) {
            return m_actions.updateWorkingMemoryContent(id, content);
        };
    if (a.toggleWorkingMemoryScope)
        actions.onToggleScope = [this](const QString& id, const std::optional<QString>& session) {
            m_actions.toggleWorkingMemoryScope(id, session);
        };
    if (a.setWorkingMemoryStatus)
        actions.onSetStatus = [this](const QString& id, const QString& status) {
            m_actions.setWorkingMemoryStatus(id, status);
        };
    if (a.openChatSession)
        actions.onOpenSession = [this](const QString& id) { m_actions.openChatSession(id); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new WorkingMemoryPanel(std::move(actions), this);
    layout->addWidget(m_panel);
    // Comes last because setInputs() uses m_panel.
    setInputs(inputs);
}

// The session goes in before the items, since the panel filters by it. The running writes follow
// the items, so cards built or updated by setItems() receive the new set as well.
void WorkingMemoryModule::setInputs(const RightPanelModuleInputs& inputs)
{
    m_actions = inputs.actions;
    m_panel->setActiveSessionId(inputs.activeSessionId);
    m_panel->setItems(inputs.snapshot.workingMemory);
    m_panel->setWritesOnTheirWay(inputs.snapshot.writesOnTheirWay);
}
