#include "SessionListView.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "SidebarSessionListModel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>

using SidebarSessionFactory::Entry;

SessionListView::SessionListView(QWidget* parent)
    : QListView(parent)
{
    // The selection shows the open session; only the owner and assistive technology set it.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::TabFocus);
}

void SessionListView::setModelAndActions(SidebarSessionListModel* model,
    std::function<std::optional<QString>()> openSessionID, std::function<void(const Entry&)> open,
    std::function<QMenu*(const Entry&)> menu)
{
    m_model = model;
    m_openSessionID = std::move(openSessionID);
    m_open = std::move(open);
    m_menu = std::move(menu);
    // While the rows are patched (a refresh inserts, removes or moves rows), the selection model
    // may report a change of the selection before the rows are in place: that is no row chosen by
    // the user, and opening it would open another session and patch the rows again from inside
    // this patch. Set before the selection model hears of a change, cleared after it has.
    const auto patching = [this] { m_patching = true; };
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, patching);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, patching);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, patching);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, patching);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, patching);
    setModel(model);
    const auto patched = [this] { m_patching = false; };
    connect(model, &QAbstractItemModel::rowsInserted, this, patched);
    connect(model, &QAbstractItemModel::rowsRemoved, this, patched);
    connect(model, &QAbstractItemModel::rowsMoved, this, patched);
    connect(model, &QAbstractItemModel::modelReset, this, patched);
    connect(model, &QAbstractItemModel::layoutChanged, this, patched);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        m_currentID = current.isValid() && current.row() < m_model->rowCount()
            ? std::optional(m_model->entryAt(current.row()).id)
            : std::nullopt;
    });
    connect(model, &QAbstractItemModel::modelReset, this, &SessionListView::rowsChanged);
    // See rowsAboutToBeRemoved.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (std::exchange(m_currentLeaves, false))
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    });
    // Rows patched in place keep the current row and the selection on their session by
    // themselves; only a newly shown open session and the focus policy need a look.
    connect(model, &QAbstractItemModel::rowsInserted, this, &SessionListView::rowsPatched);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SessionListView::rowsPatched);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing || m_patching)
            return;
        const QModelIndexList chosen = selectionModel()->selectedRows();
        if (chosen.isEmpty()) {
            // The open row was unselected: it stays the open session.
            QMetaObject::invokeMethod(
                this, &SessionListView::showOpenSession, Qt::QueuedConnection);
            return;
        }
        const int row = chosen.first().row();
        if (row < m_model->rowCount() && m_open)
            m_open(m_model->entryAt(row));
    });
    rowsChanged();
}

void SessionListView::rowsChanged()
{
    // An empty list takes no focus: there is nothing in it to reach.
    setFocusPolicy(m_model->rowCount() > 0 ? Qt::TabFocus : Qt::NoFocus);
    if (m_currentID) {
        const int row = m_model->rowOf(*m_currentID);
        if (row >= 0)
            selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
        m_currentID.reset();
    }
    showOpenSession();
}

void SessionListView::rowsPatched()
{
    setFocusPolicy(m_model->rowCount() > 0 ? Qt::TabFocus : Qt::NoFocus);
    showOpenSession();
}

void SessionListView::showOpenSession()
{
    if (!m_model)
        return;
    const std::optional<QString> id = m_openSessionID ? m_openSessionID() : std::nullopt;
    int row = id ? m_model->rowOf(*id) : -1;
    if (row < 0 && m_model->rowCount() > 0 && m_model->entryAt(0).isPlaceholder)
        row = 0;
    m_syncing = true;
    if (row < 0)
        selectionModel()->clearSelection();
    else if (!selectionModel()->isRowSelected(row))
        selectionModel()->select(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

bool SessionListView::openCurrentMenu()
{
    QModelIndex index = currentIndex();
    if (!index.isValid() || !m_menu || index.row() >= m_model->rowCount())
        return false;
    QMenu* menu = m_menu(m_model->entryAt(index.row()));
    if (!menu)
        return false;
    scrollTo(index);
    const QRect row = visualRect(index);
    VorixMenuPopup::popup(
        menu, viewport()->mapToGlobal(QPoint(row.left() + 12, row.bottom())), this, true);
    return true;
}

QItemSelectionModel::SelectionFlags SessionListView::selectionCommand(
    const QModelIndex&, const QEvent*) const
{
    // Clicks and arrows move the current row only; opening is a separate act.
    return QItemSelectionModel::NoUpdate;
}

void SessionListView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Taken here in every case, so it never reaches a sheet's default button.
        event->accept();
        const QModelIndex index = currentIndex();
        if (index.isValid() && index.row() < m_model->rowCount() && m_open)
            m_open(m_model->entryAt(index.row()));
        return;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        event->accept();
        openCurrentMenu();
        return;
    }
    QListView::keyPressEvent(event);
}

bool SessionListView::event(QEvent* event)
{
    // A context menu asked for from the keyboard belongs to the current row, not to the row
    // that happens to lie under the point the platform picked.
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        openCurrentMenu();
        return true;
    }
    return QListView::event(event);
}

void SessionListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The row the keyboard is on leaves (its session was deleted here or elsewhere): Qt makes
    // the row after it current, and Return would open a session the user never reached. No row
    // is current once the rows are gone; the list keeps the keyboard and acts on no key until an
    // arrow reaches a row.
    const QModelIndex current = currentIndex();
    m_currentLeaves
        = !parent.isValid() && current.isValid() && current.row() >= start && current.row() <= end;
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void SessionListView::focusInEvent(QFocusEvent* event)
{
    // Arriving from the keyboard starts at the row the user had reached, else at the open
    // session.
    if (m_model && !currentIndex().isValid()) {
        const std::optional<QString> reached = std::exchange(m_reachedID, std::nullopt);
        const std::optional<QString> id = reached && m_model->rowOf(*reached) >= 0
            ? reached
            : (m_openSessionID ? m_openSessionID() : std::nullopt);
        const int row = id ? m_model->rowOf(*id) : -1;
        if (row >= 0 || m_model->rowCount() > 0)
            selectionModel()->setCurrentIndex(
                m_model->index(std::max(row, 0)), QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
    viewport()->update();
    // Qt tells readers of the list's own focus after this, and of its row only when the row
    // became current just now: the row is told after Qt is done, so a reader ends on it.
    QMetaObject::invokeMethod(this, &SessionListView::announceCurrentRow, Qt::QueuedConnection);
}

void SessionListView::announceCurrentRow()
{
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || !QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* row = table ? table->cellAt(current.row(), 0) : nullptr;
    const int child = row ? list->indexOfChild(row) : -1;
    if (child < 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

void SessionListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // Assistive technology hears a list's current row as focused whether or not the list has
    // the focus, so while the keyboard is elsewhere there is no current row: the one the user
    // reached is remembered and is current again when the focus comes back. A menu opened from
    // the list, or another window, keeps it.
    const Qt::FocusReason reason = event->reason();
    if (m_model && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.row() < m_model->rowCount()) {
            m_reachedID = m_model->entryAt(current.row()).id;
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    }
    // The current row's ring goes with the focus.
    viewport()->update();
}

void SessionListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        doItemsLayout();
}
