#pragma once

#include "Core/RightPanel/CronJobDisplay.h"

#include <QWidget>

#include <functional>

class RelativeTimeFormatter;
class QMenu;

// The summary of one scheduled job: name and "Disabled" badge, an action menu (also on secondary
// click), the schedule in words, next and last run and run count, and up to two lines of prompt.
// An absent closure leaves its menu item out.
class CronJobRow : public QWidget
{
    Q_OBJECT
public:
    CronJobRow(const CronJobDisplay& job, std::function<void()> onRun, std::function<void()> onEdit,
        std::function<void()> onDelete, const RelativeTimeFormatter& time,
        QWidget* parent = nullptr);

    // The action menu as it pops up (items in order: run, edit, delete).
    QMenu* actionMenu() const { return m_menu; }
    // While a run or a deletion of the job is on its way, its menu item is greyed and takes no
    // press; live again once it ended.
    void setBusy(bool running, bool deleting);
    // The button that opens the action menu: the row's one place for the keyboard focus.
    QWidget* menuButton() const { return m_menuButton; }

    // The next run, last run and run count as the row words them now.
    static QStringList timeTexts(const CronJobDisplay& job, const RelativeTimeFormatter& time);
    // Rewords the times in place (the clock moved on; the job is the same, so the number of
    // texts is too). False when the row has another number of them.
    bool setTimeTexts(const QStringList& texts);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* m_menu = nullptr;
    QWidget* m_menuButton = nullptr;
};
