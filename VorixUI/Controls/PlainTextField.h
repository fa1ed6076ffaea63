#pragma once

#include <QPlainTextEdit>
#include <QPointer>

// A multi-line plain text field that stays quick whatever length of paragraph it is given.
//
// Qt lays a paragraph out whole, at the change that makes it and again at every key typed into
// it, so a megabyte pasted as one paragraph costs the field a third of a second at each key. This
// field holds a paragraph longer than `longParagraph` characters as several pieces of about
// `piece` characters, each a paragraph of Qt's document whose format marks it as continuing the
// one before. Invariant: the text the user typed is the document's paragraphs joined with a line
// break before every paragraph that does not continue the one before; every place the text leaves
// the field (`textOf`, copy, cut, drag) joins it so, and every edit at a break between pieces
// acts as on the one paragraph: Backspace and Delete reach the letter beyond it, a move that only
// crossed it moves on, a typed or pasted line break starts a paragraph of its own, a triple click
// selects the whole paragraph, and dragging the selection elsewhere in the field is the removal
// of its text and the insertion of the same text at the drop place, as one step to undo.
//
// Callers read the text with `textOf`, never `toPlainText`, and give long texts with `setText`.
class PlainTextField : public QPlainTextEdit
{
    Q_OBJECT
public:
    // A paragraph longer than this is held in pieces, when it is pasted or set.
    static constexpr int longParagraph = 8'192;
    static constexpr int piece = 4'096;

    explicit PlainTextField(QWidget* parent = nullptr);
    explicit PlainTextField(const QString& text, QWidget* parent = nullptr);

    // The field's text as typed, its pieces joined; for any plain text field.
    static QString textOf(const QPlainTextEdit* field);
    // Whether the paragraph continues the one before it (the break before it is not in the text).
    static bool continuesParagraph(const QTextBlock& block);
    // The place in the text of a position in the field's document, and back (a place at a break
    // between pieces is given as the start of the later piece).
    static int placeOf(const QPlainTextEdit* field, int position);
    static int positionOf(const QPlainTextEdit* field, int place);
    // Sets the text of any plain text field, in pieces where the field holds them.
    static void setTextOf(QPlainTextEdit* field, const QString& text);

    // Replaces the text and forgets the undo history, as `setPlainText` does.
    void setText(const QString& text);
    // Puts text in at the cursor in place of the selection, as one step to undo.
    void insertText(const QString& text);

protected:
    // For a field whose limit keeps every paragraph short enough to lay out at each key: its
    // paragraphs are held whole, as Qt holds them.
    void holdParagraphsWhole() { m_whole = true; }

    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Puts text in at `cursor` in place of its selection, the pieces around it mended, as one
    // step to undo; the field's cursor is left where it was.
    void insertAt(QTextCursor& cursor, const QString& text);
    void removeSelected(QTextCursor& edit);
    void selectParagraphsTo(int at, const QPoint& view);
    void dropEmptyPieces(int from, int to);
    void noteChange(int from, int added);
    void mendChange();

    // Where the pieces that continue a paragraph started after the last change (document
    // positions, ascending), and the change being made: its span and whether the paragraph at its
    // start continued one.
    QList<int> m_pieceStarts;
    int m_changeFrom = -1;
    int m_changeTo = -1;
    bool m_changeContinued = false;
    bool m_mending = false;
    // The document's paragraphs after the last change.
    int m_blocks = 1;
    int m_edits = 0;
    bool m_whole = false;
    // The text last made of the selection, for a drag or the clipboard: a drop carrying it comes
    // from this field.
    mutable QPointer<QMimeData> m_selectionData;
    // A left double click was the last press, and where; the paragraph a triple click selected
    // while its button is held.
    bool m_doubleClicked = false;
    QPointF m_doubleClickAt;
    int m_paragraphStart = -1;
    int m_paragraphEnd = -1;
};
