#pragma once

#include <QString>

class QPoint;
class QWidget;

// Tooltips holding text from a user or the backend. Qt's tooltip lays its text out as Qt does, so
// a letter of a script Qt passes every installed font over for holds the window while it searches
// them all. Such text is shown in a tip of its own, drawn as labels draw it (with the covering
// fonts of ScriptFontCover, its emoji from EmojiGlyphCache), looking and going away as Qt's
// does; any other text goes to Qt's tooltip as it is.
namespace VorixToolTip {

// QToolTip::showText(global, text, widget) for plain text, shown as written.
void show(const QPoint& global, const QString& plainText, QWidget* widget);
// Hides the tip shown by show(), and Qt's.
void hide();
// Whether `plainText` is shown in the tip of its own (it needs a covering font).
bool needsOwnTip(const QString& plainText);
// Makes `widget`'s tooltip `plainText` come through show(); the widget's tooltip property is the
// caller's to set as well (Qt still reads it for assistive technology). Empty: Qt's again.
void follow(QWidget* widget, const QString& plainText);
// The tip shown by show() while it is visible, else null (for tests).
QWidget* shownTip();

} // namespace VorixToolTip
