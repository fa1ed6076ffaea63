#pragma once

#include <QAccessibleWidget>
#include <QPointer>

class TranscriptView;

// The transcript for assistive technology: a list whose children are its rows, although no row
// is a widget. Each row is one element labelled with its visible texts, placed where the row is
// painted (and marked off-screen when scrolled away), with the actions "Copy message" and the
// context menu. Row elements are made when first asked for and live until their row goes.
class TranscriptAccessible : public QAccessibleWidget
{
public:
    explicit TranscriptAccessible(TranscriptView* view);
    ~TranscriptAccessible() override;

    // Makes the transcript list use this interface; called once by every view.
    static void installFactory();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    TranscriptView* view() const;
    // The load-older row stands before the first message while it is shown.
    int offset() const;
    mutable QAccessible::Id m_loadOlder = 0;
};

// What the painted children of the list share: a list item without an object or children of
// its own, in the view's window, whose parent is the list.
class TranscriptPaintedAccessible : public QAccessibleInterface
{
public:
    explicit TranscriptPaintedAccessible(TranscriptView* view);

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

protected:
    QPointer<TranscriptView> m_view;
};

// The row at the top of the list that stands for older messages: named "Load older messages",
// busy while they load.
class TranscriptLoadOlderAccessible : public TranscriptPaintedAccessible
{
public:
    using TranscriptPaintedAccessible::TranscriptPaintedAccessible;

    bool isValid() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
};

// One painted row: its rendered text as its name, its open or closed state when it has a
// disclosure, and everything it offers to press as its actions.
class TranscriptRowAccessible : public TranscriptPaintedAccessible,
                                public QAccessibleActionInterface
{
public:
    TranscriptRowAccessible(TranscriptView* view, const QString& rowID);

    static QString copyActionName();

    bool isValid() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QString& rowID() const { return m_rowID; }

private:
    QString m_rowID;
};
