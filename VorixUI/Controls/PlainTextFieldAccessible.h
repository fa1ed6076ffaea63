#pragma once

#include <QAccessibleWidget>

class PlainTextField;
class PlainTextFieldReader;

// What assistive technology reads of a PlainTextField: the role, states and name Qt gives a plain
// text field, and its text as typed. Invariant: the field reads exactly as a plain text field
// holding the same text whole does (its text, its length, the text at, before and after every
// place by character, word, sentence, line and paragraph, the caret and the selection), every
// offset being a place in the text: a paragraph held in pieces reads as one paragraph, and no
// break between pieces is heard. Lines are the lines the field shows, a line going on across a
// break between pieces.
//
// Every question is answered at every moment of the field's life, also those Qt asks from inside
// the field's own constructor and destructor: while the field has no reader (it is not built
// yet, or it is being destroyed and is no longer a PlainTextField) it reads as an empty field and
// takes no edit.
class PlainTextFieldAccessible : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface
{
public:
    explicit PlainTextFieldAccessible(PlainTextField* field);

    static void installFactory();

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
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

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    // The field while it is one (null once its destructor has run), and its reader while it has
    // one, following the document the field shows.
    PlainTextField* field() const;
    PlainTextFieldReader* reader() const;
    // Where a copy of the field's cursor is after being set to `place`: a place outside the text
    // leaves it where it was, as a text cursor does.
    int placeOr(int place, int otherwise) const;
    std::pair<int, int> boundaries(int place, QAccessible::TextBoundaryType type) const;
    std::pair<int, int> lineAround(int position) const;
    std::pair<int, int> withinParagraph(int position, QAccessible::TextBoundaryType type) const;
};
