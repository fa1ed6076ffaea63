/*
 * Answers accessibility queries about the painted emoji grid by reading the live grid on each
 * call; a section element stores just its section number and a cell element its cell, beside a
 * pointer to the grid. Qt gets the top element from the factory, and that element fetches sections
 * and cells through the grid's accessibleElement, which hands out the same element until the
 * sections change, so children can be compared by pointer. Section and cell elements check that
 * the grid and their own place in it still exist before they answer. Events go the other way, out
 * through one shared relay.
 */
#include "SessionEmojiGridAccessible.h"

#include "Core/Sidebar/VorixEmojiCatalog.h"
#include "VorixUI/Controls/VorixAccessibleEventRelay.h"

#include <QWidget>
#include <QWindow>

namespace {

QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    // Qt asks the factories with an object's class name and then with those of its base classes,
    // so null here leaves other widgets to the next factory. The name match is what makes the
    // static_cast valid.
    if (className == QLatin1String("SessionEmojiGrid") && object && object->isWidgetType())
        return new SessionEmojiGridAccessible(static_cast<SessionEmojiGrid*>(object));
    return nullptr;
}

VorixAccessibleEventRelay gridEvents;

} // namespace

SessionEmojiGridAccessible::SessionEmojiGridAccessible(SessionEmojiGrid* grid)
    : QAccessibleWidget(grid, QAccessible::Grouping)
{
}

void SessionEmojiGridAccessible::installFactory()
{
    VorixAccessibleEventRelay::installFactoryOnce(gridFactory);
}

void SessionEmojiGridAccessible::send(QAccessibleEvent* event) { gridEvents.send(event); }

void SessionEmojiGridAccessible::setObserver(void (*observer)(QAccessibleEvent*))
{
    gridEvents.setObserver(observer);
}

SessionEmojiGrid* SessionEmojiGridAccessible::grid() const
{
    // Null once the grid's destructor has run: what is left is a plain widget being destroyed.
    return qobject_cast<SessionEmojiGrid*>(object());
}

QString SessionEmojiGridAccessible::text(QAccessible::Text kind) const
{
    // Once there are sections, or no empty text is set, the description is the ordinary widget's.
    if (kind == QAccessible::Description && grid() && grid()->sections().isEmpty()
        && grid()->emptyText())
        return *grid()->emptyText();
    return QAccessibleWidget::text(kind);
}

int SessionEmojiGridAccessible::childCount() const
{
    return grid() ? int(grid()->sections().size()) : 0;
}

QAccessibleInterface* SessionEmojiGridAccessible::child(int index) const
{
    // childCount() is 0 without a grid, so the range test also keeps grid() from being
    // dereferenced when it is null.
    return index >= 0 && index < childCount() ? grid()->accessibleElement(index) : nullptr;
}

int SessionEmojiGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int s = 0; s < childCount(); ++s) {
        if (grid()->accessibleElement(s) == child)
            return s;
    }
    return -1;
}

QAccessibleInterface* SessionEmojiGridAccessible::childAt(int x, int y) const
{
    if (!grid())
        return nullptr;
    const QPoint point = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    // Sections scrolled partly out of view have boxes that reach past the viewport; without this
    // test a point outside it could still hit one.
    if (!grid()->viewport()->rect().contains(point))
        return nullptr;
    for (int s = 0; s < childCount(); ++s) {
        // Stops at the section; its own childAt finds the cell under the point.
        if (grid()->sectionGeometry(s).contains(point))
            return child(s);
    }
    return nullptr;
}

QAccessibleInterface* SessionEmojiGridAccessible::focusChild() const
{
    if (!grid())
        return nullptr;
    const auto current = grid()->currentCell();
    if (!grid()->hasFocus() || !current)
        return nullptr;
    // Returns the cell itself, two levels down, not the section that holds it.
    return grid()->accessibleElement(current->section, current->index);
}

SessionEmojiPaintedAccessible::SessionEmojiPaintedAccessible(SessionEmojiGrid* grid)
    : m_grid(grid)
{
}

SessionEmojiGrid* SessionEmojiPaintedAccessible::grid() const
{
    return qobject_cast<SessionEmojiGrid*>(m_grid.data());
}

QWindow* SessionEmojiPaintedAccessible::window() const
{
    // The native window belongs to the top-level widget, and is null until that has been created.
    return grid() ? m_grid->window()->windowHandle() : nullptr;
}

QRect SessionEmojiPaintedAccessible::global(const QRect& inViewport) const
{
    if (!grid() || inViewport.isNull())
        return {};
    // Only the corner is mapped, the size is kept: with the viewport at (100, 200) on screen, a 32
    // by 32 box at (8, -20) becomes one at (108, 180).
    return QRect(m_grid->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

void SessionEmojiPaintedAccessible::addShownState(
    QAccessible::State& state, const QRect& inViewport) const
{
    // Uses m_grid unchecked, so callers test isValid() first. One visible pixel row is enough: a
    // 32 high cell at y -31 still counts as on screen, at y -32 it does not.
    state.offscreen = !inViewport.intersects(m_grid->viewport()->rect());
    state.invisible = state.offscreen || !m_grid->isVisible();
}

SessionEmojiSectionAccessible::SessionEmojiSectionAccessible(SessionEmojiGrid* grid, int section)
    : SessionEmojiPaintedAccessible(grid)
    , m_section(section)
{
}

bool SessionEmojiSectionAccessible::isValid() const
{
    return grid() && m_section < m_grid->sections().size();
}

QAccessibleInterface* SessionEmojiSectionAccessible::parent() const
{
    return grid() ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
}

QAccessibleInterface* SessionEmojiSectionAccessible::child(int index) const
{
    // (The grid's element of index -1 in a section is the section itself.)
    return index >= 0 && index < childCount() ? m_grid->accessibleElement(m_section, index)
                                              : nullptr;
}

int SessionEmojiSectionAccessible::childCount() const
{
    return isValid() ? int(m_grid->sections()[m_section].emojis.size()) : 0;
}

int SessionEmojiSectionAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // The role and parent tests come before the cast below: together they establish that the child
    // is a cell of this very section.
    if (!child || child->role() != QAccessible::Button || child->parent() != this)
        return -1;
    return static_cast<const SessionEmojiCellAccessible*>(child)->cell().index;
}

QAccessibleInterface* SessionEmojiSectionAccessible::childAt(int x, int y) const
{
    if (!isValid())
        return nullptr;
    const QPoint point = m_grid->viewport()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        if (m_grid->cellGeometry(SessionEmojiGrid::Cell { m_section, i }).contains(point))
            return child(i);
    }
    return nullptr;
}

QString SessionEmojiSectionAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name || !isValid())
        return {};
    return m_grid->sections()[m_section].title;
}

QRect SessionEmojiSectionAccessible::rect() const
{
    return isValid() ? global(m_grid->sectionGeometry(m_section)) : QRect();
}

QAccessible::State SessionEmojiSectionAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    addShownState(state, m_grid->sectionGeometry(m_section));
    return state;
}

SessionEmojiCellAccessible::SessionEmojiCellAccessible(
    SessionEmojiGrid* grid, SessionEmojiGrid::Cell cell)
    : SessionEmojiPaintedAccessible(grid)
    , m_cell(cell)
{
}

bool SessionEmojiCellAccessible::isValid() const { return grid() && m_grid->isCell(m_cell); }

QAccessibleInterface* SessionEmojiCellAccessible::parent() const
{
    return grid() ? m_grid->accessibleElement(m_cell.section) : nullptr;
}

QString SessionEmojiCellAccessible::text(QAccessible::Text kind) const
{
    if (!isValid())
        return {};
    const QString emoji = m_grid->emojiAt(m_cell);
    switch (kind) {
    case QAccessible::Name:
        return emoji;
    case QAccessible::Description:
        return VorixEmojiCatalog::spokenName(emoji);
    default:
        return {};
    }
}

QRect SessionEmojiCellAccessible::rect() const
{
    return isValid() ? global(m_grid->cellGeometry(m_cell)) : QRect();
}

QAccessible::State SessionEmojiCellAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    // With no current cell the optional is empty and equals no cell, so nothing reads as focused.
    state.focused = m_grid->hasFocus() && m_grid->currentCell() == m_cell;
    const bool chosen = m_grid->selectedEmoji() == m_grid->emojiAt(m_cell);
    // Checkable is set along with checked, so the other cells read as plain buttons and not as
    // unchecked ones. The comparison is by emoji, so one listed in two sections is checked in
    // both.
    state.checkable = chosen;
    state.checked = chosen;
    addShownState(state, m_grid->cellGeometry(m_cell));
    return state;
}

void* SessionEmojiCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList SessionEmojiCellAccessible::actionNames() const
{
    return { pressAction(), setFocusAction() };
}

void SessionEmojiCellAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == pressAction()) {
        m_grid->pick(m_cell);
    } else if (actionName == setFocusAction()) {
        // Focus comes first because the grid announces a new current cell only while it has the
        // focus.
        m_grid->setFocus(Qt::OtherFocusReason);
        m_grid->setCurrentCell(m_cell);
    }
}
