#pragma once

#include "TranscriptReadingText.h"
#include "TranscriptRowActions.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <optional>
#include <utility>
#include <vector>

class TranscriptView;

// The transcript for assistive technology: a list whose children are its rows, although no row
// is a widget. Each row is one element labelled with its visible texts, placed where the row is
// painted (and marked off-screen when scrolled away), with the actions "Copy message" and the
// context menu. Row elements are made when first asked for and live until their row goes.
// Asked while the view is being destroyed (no longer a TranscriptView), the list has no children.
class TranscriptAccessible : public QAccessibleWidget
{
public:
    explicit TranscriptAccessible(TranscriptView* view);
    ~TranscriptAccessible() override;

    // Makes the transcript list use this interface; called once by every view.
    static void installFactory();

    // The transcript's events go to assistive technology only while one listens; `send` hands
    // one on. An observer sees every event too, also where the platform has no accessibility
    // (the tests' offscreen platform).
    static bool listening();
    static void send(QAccessibleEvent* event);
    static void setObserver(void (*observer)(QAccessibleEvent*));

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The current row, or the control of it that Tab has reached, while the list has focus.
    QAccessibleInterface* focusChild() const override;

private:
    TranscriptView* view() const;
    // The load-older row stands before the first message while it is shown.
    int offset() const;
    mutable QAccessible::Id m_loadOlder = 0;
};

// What the painted children of the list share: a list item without an object or children of
// its own, in the view's window, whose parent is the list. A child reads the view only through
// `view()`, and is invalid (and answers every question with nothing) while it is null: before
// the view is built and once its destructor has run, while Qt still destroys the widget.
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
    // Where a painted child is shown: off-screen while scrolled out of the viewport (`global` is
    // its box on the screen), and invisible then or while the view itself is hidden, as Qt's own
    // list items are, so a reader never takes it for something on the screen.
    void addShownState(QAccessible::State& state, const QRect& global) const;
    // The view while it is one.
    TranscriptView* view() const;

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

// One painted row. Its name is short (who wrote it, when, and its first line); its whole text is
// read through the text interface, by character, word, sentence, line and paragraph (each found
// by the row itself: Qt's fallback never returns for some places), with the selection the user
// sees and the boxes of the characters where they are drawn. Its children are what it offers to
// press (a card's controls, the copy buttons, its links), each an element of its own.
class TranscriptRowAccessible : public TranscriptPaintedAccessible,
                                public QAccessibleActionInterface,
                                public QAccessibleTextInterface
{
public:
    TranscriptRowAccessible(TranscriptView* view, const QString& rowID);
    ~TranscriptRowAccessible() override;

    static QString copyActionName();

    bool isValid() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
        int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
        int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    const QString& rowID() const { return m_rowID; }
    // The row's text as read now, made again only after the row changed.
    const TranscriptReadingText& reading() const;
    // What the row offers to press, in Tab order: its children.
    const std::vector<TranscriptRowAction>& actions() const;
    // For each action, whether it opens or closes something (and which view state says so).
    enum class Disclosure { none, card, prompt };
    Disclosure disclosureOf(int action) const;
    // Tells assistive technology what changed in the text since it was last told or last read
    // it: the appended text alone while a reply streams. Nothing for a row whose text stayed.
    // `streaming`: the row's reply still arrives, and its last line, still being written, is
    // held back (markdown not closed yet reads as its raw characters, "[runbook](https://do",
    // which the next delta would take back): only lines that will stay are told.
    void announceTextChange(bool streaming = false);
    // Forgets what assistive technology was told of the text and name: the row changed where no
    // reader is, and is read afresh (no event is owed for it) when one comes to it.
    void forgetTold()
    {
        m_toldText.reset();
        m_toldName.reset();
    }
    // The selected range of this row's text; none when the selection does not reach it.
    std::optional<std::pair<int, int>> selectedRange() const;

private:
    // A row place's offset in the text, with the ends of the row for places before and after it.
    int offsetOfPlace(int body, int position) const;
    // The letter, word, sentence, line (as drawn) or paragraph around an offset.
    std::pair<int, int> boundaries(int offset, QAccessible::TextBoundaryType type) const;
    // Makes the text and the actions again when the row changed since they were made: a
    // screen reader asks many questions of one row, and the row may have no layout of its own.
    void refresh() const;

    QString m_rowID;
    mutable std::optional<TranscriptReadingText> m_reading;
    mutable std::vector<TranscriptRowAction> m_actions;
    mutable std::vector<Disclosure> m_disclosures;
    mutable quint64 m_readingVersion = 0;
    // The text assistive technology last had, from an event or from reading it.
    mutable std::optional<QString> m_toldText;
    mutable std::optional<QString> m_toldName;
    int m_caret = 0;
    mutable QHash<int, QAccessible::Id> m_children;
};

// A child of a row: one of its controls (role button, named as the user reads it, expandable
// when it opens the card) or one of its links (role link, its address as description), in the
// order Tab reaches them. Press does what a click does. Known by its index among the row's
// children, so it always describes the row's present value.
class TranscriptRowPartAccessible : public TranscriptPaintedAccessible,
                                    public QAccessibleActionInterface
{
public:
    TranscriptRowPartAccessible(TranscriptView* view, const QString& rowID, int index);

    bool isValid() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    QAccessible::Role role() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return m_index; }

private:
    TranscriptRowAccessible* row() const;
    std::optional<TranscriptRowAction> action() const;

    QString m_rowID;
    int m_index = 0;
};
