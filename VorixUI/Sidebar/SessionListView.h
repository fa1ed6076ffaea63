#pragma once

#include <QListView>

#include <functional>
#include <optional>

class QMenu;
class SidebarSessionListModel;

namespace SidebarSessionFactory {
struct Entry;
}

// The list of session rows, driven by the keyboard and by assistive technology as well as the
// pointer. Tab reaches it (a click never moves the focus into it, so a click on a row being
// renamed leaves the rename alone); the arrows move between rows; Return opens the current row;
// the Menu key and Shift+F10 open the current row's context menu beside the row. The view's
// selection is the open session, so assistive technology reads which row is open, and selecting
// a row there (its row action) opens that session. The current row follows its session when
// the rows are patched or rebuilt. The owner answers which session is open and what opening and the
// menu do; GUI thread only.
class SessionListView : public QListView
{
    Q_OBJECT
public:
    explicit SessionListView(QWidget* parent = nullptr);

    // Call once, after the model and delegate are set.
    void setModelAndActions(SidebarSessionListModel* model,
        std::function<std::optional<QString>()> openSessionID,
        std::function<void(const SidebarSessionFactory::Entry&)> open,
        std::function<QMenu*(const SidebarSessionFactory::Entry&)> menu);
    // Marks the open session's row as selected; call when it or the rows changed.
    void showOpenSession();
    // Opens the current row's menu beside the row, as the Menu key does. False without one.
    bool openCurrentMenu();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Rows are as wide as the list: a narrower sidebar (a narrower window, the divider dragged)
    // lays them out again at once, so none reaches past the list for a reader or the pointer.
    void resizeEvent(QResizeEvent* event) override;

private:
    void rowsChanged();
    void rowsPatched();
    // Tells assistive technology that the focus is on the current row, while the list has it.
    void announceCurrentRow();

    SidebarSessionListModel* m_model = nullptr;
    std::function<std::optional<QString>()> m_openSessionID;
    std::function<void(const SidebarSessionFactory::Entry&)> m_open;
    std::function<QMenu*(const SidebarSessionFactory::Entry&)> m_menu;
    std::optional<QString> m_currentID;
    // The row the keyboard had reached when the focus left the list.
    std::optional<QString> m_reachedID;
    bool m_syncing = false;
    // The rows are being patched (see setModelAndActions).
    bool m_patching = false;
    // The current row is among the rows being removed.
    bool m_currentLeaves = false;
};
