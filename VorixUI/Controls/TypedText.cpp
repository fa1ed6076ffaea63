/*
 * Carries typed text from one widget tree to another by walking both in the same way. take()
 * records each editable field's text, anchor, cursor position and focus under a key of kind, name
 * path and ordinal; restoreInto() works out the same keys for the new tree and fills the fields
 * whose key was recorded. Both go through forEachField(), so a change to how it builds keys
 * applies to both sides. Plain editors are read and written through PlainTextField, whose places
 * differ from document positions.
 */
#include "VorixUI/Controls/TypedText.h"

#include "VorixUI/Controls/PlainTextField.h"

#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace {

// The editable text fields under `root` in a stable order, each with its kind and place.
template <typename Visit> void forEachField(const QWidget* root, Visit visit)
{
    QHash<QString, int> seen;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        QString kind;
        if (auto* line = qobject_cast<QLineEdit*>(widget); line && !line->isReadOnly())
            kind = QStringLiteral("line");
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget); plain && !plain->isReadOnly())
            kind = QStringLiteral("plain");
        else if (auto* rich = qobject_cast<QTextEdit*>(widget); rich && !rich->isReadOnly())
            kind = QStringLiteral("rich");
        if (kind.isEmpty())
            continue;
        QString name = widget->objectName();
        // The path is built from the inside out and leaves out unnamed ancestors: a field "note"
        // in a widget "row1" becomes "row1/note", however many unnamed layers lie between.
        for (const QWidget* above = widget->parentWidget(); above && above != root;
             above = above->parentWidget()) {
            if (!above->objectName().isEmpty())
                name.prepend(above->objectName() + u'/');
        }
        const QString slot = kind + u'/' + name;
        // Fields sharing kind and path are told apart by the order they are met in: two unnamed
        // line edits in one row get 0 and 1. Read-only fields take no number.
        visit(widget, kind, name, seen[slot]++);
    }
}

// Puts a text and its cursor back into a multi-line editor (QPlainTextEdit or QTextEdit).
void restoreDocument(QTextEdit* editor, const QString& text, int anchor, int position)
{
    // Setting the text anew would clear the editor's undo history, so equal text is left alone.
    if (editor->toPlainText() != text)
        editor->setPlainText(text);
    QTextCursor cursor = editor->textCursor();
    // characterCount() includes the final paragraph separator, so an empty document counts 1 and
    // its last valid position is 0.
    const int end = cursor.document()->characterCount() - 1;
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

// A plain editor may hold a long paragraph in pieces: its text and cursor are read and put back
// as places in the text.
void restoreDocument(QPlainTextEdit* editor, const QString& text, int anchor, int position)
{
    if (PlainTextField::textOf(editor) != text)
        PlainTextField::setTextOf(editor, text);
    // Places are converted only after the text is in, since they are looked up in what the editor
    // holds now.
    anchor = PlainTextField::positionOf(editor, anchor);
    position = PlainTextField::positionOf(editor, position);
    QTextCursor cursor = editor->textCursor();
    const int end = cursor.document()->characterCount() - 1;
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

} // namespace

TypedText TypedText::take(const QWidget* root)
{
    TypedText typed;
    forEachField(root, [&](QWidget* widget, const QString& kind, const QString& name, int ordinal) {
        Field field { kind, name, ordinal, {}, 0, 0, widget->hasFocus() };
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            field.text = line->text();
            field.position = line->cursorPosition();
            // A line edit tells only the two ends of its selection; the anchor is the one the
            // cursor is not at. With 2 to 5 selected and the cursor at 2, the anchor is 5.
            field.anchor = line->hasSelectedText()
                ? (line->selectionStart() == field.position ? line->selectionEnd()
                                                            : line->selectionStart())
                : field.position;
        } else {
            // Only three kinds of field are visited, so when this is no line edit and `plain` is
            // null, `rich` is not.
            auto* plain = qobject_cast<QPlainTextEdit*>(widget);
            auto* rich = qobject_cast<QTextEdit*>(widget);
            const QTextCursor cursor = plain ? plain->textCursor() : rich->textCursor();
            field.text = plain ? PlainTextField::textOf(plain) : rich->toPlainText();
            field.anchor
                = plain ? PlainTextField::placeOf(plain, cursor.anchor()) : cursor.anchor();
            field.position
                = plain ? PlainTextField::placeOf(plain, cursor.position()) : cursor.position();
        }
        typed.m_fields.append(field);
    });
    return typed;
}

bool TypedText::hasText() const
{
    return std::any_of(
        m_fields.cbegin(), m_fields.cend(), [](const Field& f) { return !f.text.isEmpty(); });
}

bool TypedText::hadFocus() const
{
    return std::any_of(
        m_fields.cbegin(), m_fields.cend(), [](const Field& f) { return f.focused; });
}

void TypedText::restoreInto(QWidget* root, bool focus) const
{
    if (m_fields.isEmpty())
        return;
    forEachField(root, [&](QWidget* widget, const QString& kind, const QString& name, int ordinal) {
        const auto field = std::find_if(m_fields.cbegin(), m_fields.cend(), [&](const Field& f) {
            return f.kind == kind && f.name == name && f.ordinal == ordinal;
        });
        if (field == m_fields.cend())
            return;
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            if (line->text() != field->text)
                line->setText(field->text);
            // A negative length selects backwards: anchor 5 and position 2 give -3, which leaves
            // the cursor at 2. A length of 0 just places the cursor.
            line->setSelection(field->anchor, field->position - field->anchor);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            restoreDocument(plain, field->text, field->anchor, field->position);
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            restoreDocument(rich, field->text, field->anchor, field->position);
        }
        if (field->focused && focus)
            widget->setFocus(Qt::OtherFocusReason);
    });
}
