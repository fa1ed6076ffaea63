#pragma once

#include "Core/RightPanel/WorkingMemoryItemDisplay.h"
#include "Core/RightPanel/WorkingMemoryListModel.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class ModuleChipButton;
class QVBoxLayout;
class RightPanelController;
class VorixSearchField;
class VorixSecondaryButton;
class VorixLazyColumn;
class VorixStateNotice;
class WorkingMemoryCard;
class WorkingMemoryEditSheet;

// The right panel's working memory module: task and note chips with counts, a filter to the open
// session plus global items, a row to pin a new item, one card per listed item (built while in
// view, or while expanded), and the edit sheet for the card the user taps. It calls only its
// actions; results come back as new items.
class WorkingMemoryPanel : public QWidget
{
    Q_OBJECT

public:
    // What failed, in the user's words; none when the backend took it.
    using Outcome = QCoro::Task<std::optional<QString>>;
    // The pin, the edit and the delete give their outcome: what the user typed stays in the pin
    // field and in the edit sheet until the backend took it.
    struct Actions
    {
        std::function<Outcome(const QString&)> onPin;
        std::function<void(const QString&)> onUnpin;
        std::function<Outcome(const QString&)> onDelete;
        std::function<Outcome(const QString&, const QString&)> onUpdateContent;
        std::function<void(const QString&, const std::optional<QString>&)> onToggleScope;
        std::function<void(const QString&, const QString&)> onSetStatus;
        std::function<void(const QString&)> onOpenSession;
    };

    explicit WorkingMemoryPanel(Actions actions, QWidget* parent = nullptr);
    // Follows the controller's snapshot and sends every action to it. Opening a session is the
    // shell's: give it with setOpenSessionAction.
    explicit WorkingMemoryPanel(RightPanelController* controller, QWidget* parent = nullptr);

    void setItems(const QList<WorkingMemoryItemDisplay>& items);
    // The writes on their way (RightPanelWrite keys): a card's control whose write is on its
    // way is busy until it ended.
    void setWritesOnTheirWay(const QSet<QString>& writing);
    void setActiveSessionId(const std::optional<QString>& sessionId);
    void setOpenSessionAction(std::function<void(const QString&)> action);

    WorkingMemoryKind selectedKind() const { return m_kind; }
    void setSelectedKind(WorkingMemoryKind kind);
    WorkingMemoryScopeFilter scopeFilter() const { return m_filter; }
    void setScopeFilter(WorkingMemoryScopeFilter filter);

    // The parts tests and assistive technology reach.
    ModuleChipButton* kindChip(WorkingMemoryKind kind) const;
    ModuleChipButton* scopeButton() const { return m_scopeButton; }
    VorixSearchField* pinField() const { return m_pinField; }
    // The object name of the pin field.
    static QString pinFieldName();
    VorixSecondaryButton* pinButton() const { return m_pinButton; }
    VorixStateNotice* emptyNotice() const { return m_empty; }
    // The cards built for the selected kind, in list order.
    QList<WorkingMemoryCard*> cards() const;
    // The list of the selected kind's cards.
    VorixLazyColumn* cardList() const;
    WorkingMemoryEditSheet* editSheet() const;
    void openEditor(const WorkingMemoryItemDisplay& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildChrome();
    void refresh();
    void pin();
    // While a pin is on its way its field and button show that they are busy.
    void showPinning(bool pinning);
    // Takes the text of a pin refused while no pin field was shown, if the window keeps one.
    void takeRefusedPin();
    void remove(const QString& id);
    WorkingMemoryCard* makeCard(const WorkingMemoryItemDisplay& item, QWidget* parent);
    VorixLazyColumn* makeList(WorkingMemoryKind kind);

    Actions m_actions;
    QList<WorkingMemoryItemDisplay> m_items;
    std::optional<QString> m_activeSessionId;
    WorkingMemoryKind m_kind = WorkingMemoryKind::task;
    WorkingMemoryScopeFilter m_filter = WorkingMemoryScopeFilter::currentAndGlobal;

    ModuleChipButton* m_taskChip = nullptr;
    ModuleChipButton* m_noteChip = nullptr;
    ModuleChipButton* m_scopeButton = nullptr;
    QWidget* m_pinRow = nullptr;
    VorixSearchField* m_pinField = nullptr;
    VorixSecondaryButton* m_pinButton = nullptr;
    VorixStateNotice* m_empty = nullptr;
    // One list per kind: the other kind's expanded cards stay for a switch.
    VorixLazyColumn* m_taskList = nullptr;
    VorixLazyColumn* m_noteList = nullptr;
    QList<WorkingMemoryItemDisplay> m_taskItems;
    QList<WorkingMemoryItemDisplay> m_noteItems;
    QPointer<WorkingMemoryEditSheet> m_sheet;
    // A pin is on its way: another press does not send the text twice.
    bool m_pinning = false;
    QSet<QString> m_writing;
};
