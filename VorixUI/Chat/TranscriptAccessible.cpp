#include "TranscriptAccessible.h"

#include "TranscriptRowLayout.h"
#include "TranscriptView.h"

#include "Core/L10n/VorixL10n.h"

#include <QWidget>

namespace {

QAccessibleInterface* transcriptFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TranscriptView") && object && object->isWidgetType())
        return new TranscriptAccessible(static_cast<TranscriptView*>(object));
    return nullptr;
}

} // namespace

TranscriptAccessible::TranscriptAccessible(TranscriptView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

void TranscriptAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(transcriptFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TranscriptView* TranscriptAccessible::view() const
{
    return static_cast<TranscriptView*>(widget());
}

TranscriptAccessible::~TranscriptAccessible()
{
    if (m_loadOlder)
        QAccessible::deleteAccessibleInterface(m_loadOlder);
}

int TranscriptAccessible::offset() const { return view()->loadOlderRowShown() ? 1 : 0; }

int TranscriptAccessible::childCount() const { return view()->rowCount() + offset(); }

QAccessibleInterface* TranscriptAccessible::child(int index) const
{
    if (offset() == 1 && index == 0) {
        if (!m_loadOlder)
            m_loadOlder = QAccessible::registerAccessibleInterface(
                new TranscriptLoadOlderAccessible(view()));
        return QAccessible::accessibleInterface(m_loadOlder);
    }
    return view()->accessibleRow(index - offset());
}

int TranscriptAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || child->role() != QAccessible::ListItem)
        return -1;
    if (m_loadOlder && child == QAccessible::accessibleInterface(m_loadOlder))
        return offset() == 1 ? 0 : -1;
    const int row = view()->rowIndex(static_cast<const TranscriptRowAccessible*>(child)->rowID());
    return row < 0 ? -1 : row + offset();
}

QAccessibleInterface* TranscriptAccessible::childAt(int x, int y) const
{
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (point.x() < 0 || point.x() >= view()->viewport()->width())
        return nullptr;
    const int row = view()->rowAt(point);
    return row >= 0 ? child(row + offset()) : nullptr;
}

TranscriptPaintedAccessible::TranscriptPaintedAccessible(TranscriptView* view)
    : m_view(view)
{
}

QWindow* TranscriptPaintedAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TranscriptPaintedAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

TranscriptRowAccessible::TranscriptRowAccessible(TranscriptView* view, const QString& rowID)
    : TranscriptPaintedAccessible(view)
    , m_rowID(rowID)
{
}

QString TranscriptRowAccessible::copyActionName()
{
    return VorixL10n::text(VorixL10n::Key::chatCopyMessage);
}

bool TranscriptRowAccessible::isValid() const { return m_view && m_view->rowIndex(m_rowID) >= 0; }

QString TranscriptRowAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name || !isValid())
        return {};
    return m_view->rowAccessibleName(m_view->rowIndex(m_rowID));
}

QRect TranscriptRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->rowRect(m_rowID);
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TranscriptRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.focused = m_view->hasFocus() && m_view->currentRowID() == m_rowID;
    state.offscreen = !m_view->rowRect(m_rowID).intersects(m_view->viewport()->rect());
    if (m_view->rowHasDisclosure(m_rowID)) {
        state.expandable = true;
        const bool open = m_view->viewState(m_rowID).expanded;
        state.expanded = open;
        state.collapsed = !open;
    }
    return state;
}

void* TranscriptRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
}

QStringList TranscriptRowAccessible::actionNames() const
{
    if (!isValid())
        return {};
    QStringList names;
    for (const TranscriptRowAction& action : m_view->rowActions(m_rowID))
        names.append(action.name);
    // A row whose copy button is not laid out (a bubble too narrow) still copies.
    const bool copyable
        = TranscriptRowLayout::copyText(m_view->entry(m_view->rowIndex(m_rowID))).has_value();
    if (copyable && !names.contains(copyActionName()))
        names.append(copyActionName());
    if (copyable)
        names.append(showMenuAction());
    return names;
}

void TranscriptRowAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == showMenuAction()) {
        m_view->showRowMenu(m_rowID);
        return;
    }
    const std::vector<TranscriptRowAction> actions = m_view->rowActions(m_rowID);
    for (int i = 0; i < int(actions.size()); ++i) {
        if (actions[size_t(i)].name == actionName) {
            m_view->triggerRowAction(m_rowID, i);
            return;
        }
    }
    if (actionName == copyActionName())
        m_view->copyRow(m_rowID);
}

bool TranscriptLoadOlderAccessible::isValid() const
{
    return m_view && m_view->loadOlderRowShown();
}

QString TranscriptLoadOlderAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name)
        return {};
    return VorixL10n::text(VorixL10n::Key::chatLoadOlder);
}

QRect TranscriptLoadOlderAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->loadOlderRect();
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TranscriptLoadOlderAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.busy = m_view->isLoadingOlder();
    state.offscreen = !m_view->loadOlderRect().intersects(m_view->viewport()->rect());
    return state;
}
