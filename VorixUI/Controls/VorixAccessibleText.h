#pragma once

#include <QAccessible>
#include <QString>

#include <utility>

class QLabel;
class QWidget;

// The texts a view hands to assistive technology and to Qt's labelled controls, made one way
// everywhere: names and descriptions read as plain words (no markup, no mnemonic marks), and a
// translated text that becomes a button, action or menu label keeps its ampersands.
namespace VorixAccessibleText {

// `text` as a label for a control or action that reads `&` as a mnemonic mark: every `&` is
// doubled, so "Open & review" shows and reads as written and grabs no Alt shortcut.
QString mnemonicSafe(const QString& text);

// What Qt shows for such a label: `&&` becomes `&` and a lone mnemonic `&` goes.
QString shown(const QString& label);

// `text` with any markup removed (tags, entities) and runs of white space folded to one space,
// for an accessible name or description.
QString plain(const QString& text);

// Gives `control` the accessible name `name` unless it has it already: Qt announces every name
// it is given, the same one again too, and a refresh that changes nothing must say nothing.
void setName(QWidget* control, const QString& name);

// Names a field (line edit, text area, combo or spin box) for assistive technology: `name` as
// its accessible name, and the placeholder of a multi-line field as its description, since Qt
// reads a placeholder only from a single-line field. Call it again after the texts change.
void nameField(QWidget* field, const QString& name);
// Names `field` after the text of the visible `label` that stands for it.
void nameField(QWidget* field, const QLabel* label);

// Sets the description of a control whose name repeats across rows ("Revoke", "View full"):
// the description says which item it acts on, in plain words.
void describe(QWidget* control, const QString& description);

// Gives `widget` a tooltip that shows `plainText` as written (never read as markup) and the same
// plain words as its accessible description: Qt would otherwise hand the tooltip's markup to
// assistive technology as the description.
void setPlainToolTip(QWidget* widget, const QString& plainText);

// The letter, word, sentence or paragraph of `text` around `offset` (clamped to the text), as
// Qt's text fields find them (a paragraph ends at a line break; the letter at a line break is the
// break). Qt's own fallback for a text interface never returns for some places (a sentence at the
// end of a text); this always does. A line is taken as its paragraph. Looked for within 16 k
// letters on either side of the place, so a question about a megabyte costs what that does.
std::pair<int, int> boundaryAround(
    const QString& text, int offset, QAccessible::TextBoundaryType type);

} // namespace VorixAccessibleText
