#pragma once

#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QSet>
#include <QWidget>
#include <functional>

class ModuleChipButton;
class QVBoxLayout;
class VorixBadge;
class VorixIconButton;
class VorixLabel;

// One working-memory item as a rounded card: scope chip, status badge, edit and expand buttons,
// the title, task progress, the details while expanded, and the pin time with unpin and delete.
// It changes nothing itself: every action calls one of the given actions, and a changed item
// comes back through setItem. A missing optional action removes its control.
class WorkingMemoryCard : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onTap; // the edit request
        std::function<void(const QString&)> onUnpin;
        std::function<void(const QString&)> onDelete;
        std::function<void(const QString&, const QString&)> onSetStatus;
        std::function<void(const QString&)> onOpenSession;
    };

    WorkingMemoryCard(
        const WorkingMemoryItemDisplay& item, Actions actions, QWidget* parent = nullptr);

    void setItem(const WorkingMemoryItemDisplay& item);
    const WorkingMemoryItemDisplay& item() const { return m_item; }
    // The writes on their way (RightPanelWrite keys): the item's status, unpin, delete or scope
    // control whose write is on its way is greyed and takes no press until it ended.
    void setWritesOnTheirWay(const QSet<QString>& writing);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // For tests and assistive technology: the parts a user reads and clicks.
    ModuleChipButton* scopeChip() const { return m_scopeChip; }
    ModuleChipButton* statusButton() const { return m_statusButton; }
    VorixBadge* statusBadge() const { return m_badge; }
    VorixLabel* titleLabel() const { return m_title; }
    QWidget* detailsView() const { return m_details; }
    QWidget* progressView() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new language builds the card again, wherever it is shown (the panel or a transcript row).
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateExpansion();
    void showBusy();

    WorkingMemoryItemDisplay m_item;
    Actions m_actions;
    QSet<QString> m_writing;
    bool m_expanded = false;
    QVBoxLayout* m_column = nullptr;
    ModuleChipButton* m_scopeChip = nullptr;
    VorixBadge* m_badge = nullptr;
    ModuleChipButton* m_statusButton = nullptr;
    VorixIconButton* m_chevron = nullptr;
    VorixLabel* m_title = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_body = nullptr;
};
