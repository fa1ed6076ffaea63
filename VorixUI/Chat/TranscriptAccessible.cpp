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

int TranscriptAccessible::childCount() const { return view()->rowCount(); }

QAccessibleInterface* TranscriptAccessible::child(int index) const
{
    return view()->accessibleRow(index);
}

int TranscriptAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || child->role() != QAccessible::ListItem)
        return -1;
    return view()->rowIndex(static_cast<const TranscriptRowAccessible*>(child)->rowID());
}

QAccessibleInterface* TranscriptAccessible::childAt(int x, int y) const
{
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (point.x() < 0 || point.x() >= view()->viewport()->width())
        return nullptr;
    const int row = view()->rowAt(point);
    return row >= 0 ? child(row) : nullptr;
}

TranscriptRowAccessible::TranscriptRowAccessible(TranscriptView* view, const QString& rowID)
    : m_view(view)
    , m_rowID(rowID)
{
}

QString TranscriptRowAccessible::copyActionName()
{
    return VorixL10n::text(VorixL10n::Key::chatCopyMessage);
}

bool TranscriptRowAccessible::isValid() const { return m_view && m_view->rowIndex(m_rowID) >= 0; }

QWindow* TranscriptRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TranscriptRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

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
    if (m_view->rowHasDisclosure(m_rowID))
        names.append(pressAction());
    if (TranscriptRowLayout::copyText(m_view->entry(m_view->rowIndex(m_rowID))))
        names << copyActionName() << showMenuAction();
    return names;
}

void TranscriptRowAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == pressAction() && m_view->rowHasDisclosure(m_rowID))
        m_view->toggleExpanded(m_rowID);
    else if (actionName == copyActionName())
        m_view->copyRow(m_rowID);
    else if (actionName == showMenuAction())
        m_view->showRowMenu(m_rowID);
}
