#pragma once

#include "SessionEmojiGrid.h"

#include <QAccessibleWidget>
#include <QPointer>

// The emoji grid for assistive technology: a group named like the grid, holding one group per
// section (named by the section's title as written, not in the header's capitals), each holding
// one button per cell, named by its emoji and described by its character names. None of them is
// a widget: they are painted, so each element says where it is drawn and whether it is scrolled
// out of view. While the grid has the focus its current cell is the focused element. With no
// section the grid's description is the empty-search text it shows.
class SessionEmojiGridAccessible : public QAccessibleWidget
{
public:
    explicit SessionEmojiGridAccessible(SessionEmojiGrid* grid);

    // Makes every emoji grid use this interface; called by each grid.
    static void installFactory();
    // The grid's events reach assistive technology through here. An observer sees every event
    // too, also where the platform has no accessibility (the tests' offscreen platform).
    static void send(QAccessibleEvent* event);
    static void setObserver(void (*observer)(QAccessibleEvent*));

    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    SessionEmojiGrid* grid() const;
};

// What a section and a cell share: no object, no window of their own, placed in the grid. They
// read the grid only through `grid()`, and are invalid (and answer every question with nothing)
// while it is null: once the grid's destructor has run, while Qt still destroys the widget.
class SessionEmojiPaintedAccessible : public QAccessibleInterface
{
public:
    explicit SessionEmojiPaintedAccessible(SessionEmojiGrid* grid);

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    void setText(QAccessible::Text, const QString&) override { }

protected:
    // Global rectangle of a box given in the grid's viewport.
    QRect global(const QRect& inViewport) const;
    // Off-screen and invisible while scrolled out of the viewport or while the grid is hidden.
    void addShownState(QAccessible::State& state, const QRect& inViewport) const;
    // The grid while it is one.
    SessionEmojiGrid* grid() const;

    QPointer<SessionEmojiGrid> m_grid;
};

class SessionEmojiSectionAccessible : public SessionEmojiPaintedAccessible
{
public:
    SessionEmojiSectionAccessible(SessionEmojiGrid* grid, int section);

    bool isValid() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override;

private:
    int m_section = 0;
};

// One cell: a button whose press picks its emoji. The session's own emoji reads as checked.
class SessionEmojiCellAccessible : public SessionEmojiPaintedAccessible,
                                   public QAccessibleActionInterface
{
public:
    SessionEmojiCellAccessible(SessionEmojiGrid* grid, SessionEmojiGrid::Cell cell);

    const SessionEmojiGrid::Cell& cell() const { return m_cell; }

    bool isValid() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    SessionEmojiGrid::Cell m_cell;
};
