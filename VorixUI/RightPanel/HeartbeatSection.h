#pragma once

#include "DashboardRules.h"
#include "Core/L10n/RelativeTimeFormatter.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class VorixLabel;
class VorixLazyColumn;

// The content of the dashboard's heartbeat card: the status header, the heartbeat tasks grouped
// by scope in grids of small cards, and the recent pulses as a strip of dots with a line that
// describes one. Clicking a pulse makes it the described one; the choice survives new snapshots
// and is the section's only state. A snapshot that changes nothing shown rebuilds nothing; one
// that changes only the tasks' times changes those texts in place; the pulse strip is rebuilt
// only for new pulses, and a focused pulse keeps the focus when it is. Only the task cards in
// view are built, matched to their tasks by key.
class HeartbeatSection : public QWidget
{
    Q_OBJECT
public:
    explicit HeartbeatSection(QWidget* parent = nullptr);

    // `pulsesNeverLoaded`: no pulse list ever loaded, so no pulses is no claim that none ran,
    // and the section shows no "no pulses" line (the card says why the list is missing).
    void setInputs(const DashboardRules::HeartbeatPresentation& presentation,
        const QList<DashboardRules::HeartbeatScopeGroup>& groups,
        const QList<HeartbeatPulseDisplay>& pulses, const RelativeTimeFormatter& time,
        bool pulsesNeverLoaded);

    const std::optional<QString>& selectedPulseId() const { return m_selectedPulseId; }
    void selectPulse(const QString& pulseId);
    // The text of the detail line (empty when there are no pulses).
    QString detailText() const;

    // Columns of a task grid of `width` pixels: cards at least 150 wide, 8 apart.
    static int gridColumns(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildHeader();
    void showGroups();
    void showTaskTimes();
    QWidget* taskCard(qsizetype group, qsizetype index, QWidget* parent) const;
    // Brings the card of the group's task at `index` up to date; false when it must be rebuilt.
    bool updateTaskCard(QWidget* card, qsizetype group, qsizetype index) const;
    // The group whose block is `block`.
    qsizetype groupIndexOf(const QWidget* block) const;
    void rebuildPulses();
    void layOutGrids();
    // The object name of the focused pulse ("pulse:<id>"), or empty.
    QString focusedPulseName() const;
    // The new pulse of that name takes the focus straight from the old one, which only then
    // goes with the rest of what was replaced: the focus never passes through another control.
    void restorePulseFocus(const QString& name);

    DashboardRules::HeartbeatPresentation m_presentation;
    QList<DashboardRules::HeartbeatScopeGroup> m_groups;
    QList<HeartbeatPulseDisplay> m_pulses;
    bool m_pulsesNeverLoaded = false;
    RelativeTimeFormatter m_time;
    std::optional<QString> m_selectedPulseId;
    bool m_built = false;
    QVBoxLayout* m_layout = nullptr;
    // The status header and the task grids, then the pulses.
    QWidget* m_header = nullptr;
    QWidget* m_groupsBlock = nullptr;
    // A block per scope group shown, in the groups' order: its heading and its grid of cards.
    struct GroupBlock
    {
        QPointer<QWidget> block;
        VorixLabel* heading = nullptr;
        VorixLazyColumn* cards = nullptr;
    };
    QList<GroupBlock> m_groupBlocks;
    QWidget* m_pulseBlock = nullptr;
    // What a rebuild replaced while it held the focus; it goes once the focus has moved on.
    QList<QPointer<QWidget>> m_retiring;
    int m_gridColumns = 0;
};
