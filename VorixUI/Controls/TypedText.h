#pragma once

#include <QList>
#include <QString>

class QWidget;

// What the user typed into the text fields under a widget, with the cursor, the selection and
// the focus, so that a copy of the widget built afresh (after a language change) takes it over.
// A field is matched by its kind, its object name and the names of its named ancestors (a row
// named for its item keeps its field apart from another item's), and its place among fields
// matched so.
class TypedText
{
public:
    static TypedText take(const QWidget* root);
    // Puts the texts back into the matching fields under `root`; a field that is gone is skipped.
    // With `focus`, the field that had the focus takes it (not into a view that is not shown).
    void restoreInto(QWidget* root, bool focus = true) const;
    bool isEmpty() const { return m_fields.isEmpty(); }
    // Whether any field holds text.
    bool hasText() const;
    // Whether a field had the keyboard when it was taken.
    bool hadFocus() const;

private:
    struct Field
    {
        QString kind;
        QString name;
        int ordinal = 0;
        QString text;
        int anchor = 0;
        int position = 0;
        bool focused = false;
    };
    QList<Field> m_fields;
};
