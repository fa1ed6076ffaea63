#pragma once

#include <QChar>
#include <QList>
#include <QString>

class QTextCharFormat;
class QTextDocument;
class QTextLayout;

// Fonts for scripts Qt finds no font for although one is installed.
//
// Qt 6.4 shapes the scripts from Syriac to Sinhala, Khmer and N'Ko only with a font whose glyph
// substitution table names the script. A font that covers such a script without naming it (the
// Thaana font has no such table at all) is passed over, and Qt then tries every installed font
// in turn, loading each: one to two seconds of the calling thread for each font the script's
// text is first shaped in (every size and weight), after which it draws the letters as boxes.
// Here the installed fonts are read once per process, off the GUI thread, for which of these
// scripts only such fonts exist; text of those scripts is then given the covering font alone,
// without font merging: Qt passes over that one font and draws the same boxes at once, without
// trying the others. (Qt 6.4 offers no way to shape the script with the font it passes over.)
// Nothing Qt shapes as such a script (its letters, and the spaces, digits, punctuation and emoji
// it gives their script) is left to a font that merges: emoji beside such letters are measured
// as text of no script and drawn from EmojiGlyphCache; whatever Qt still shapes there takes the
// covering font.
class ScriptFontCover
{
public:
    // Starts reading the installed fonts on a thread of its own; later calls do nothing.
    static void learn();
    // Whether Qt may pass over every font for `script` (the scripts it shapes only with a font
    // that names them): a cheap test before familyFor().
    static bool mayBePassedOver(QChar::Script script);
    // The font family to draw text of `script` with, or empty where Qt's own fallback finds one
    // (or no installed font covers the script). The first call waits for the reading.
    static QString familyFor(QChar::Script script);
    // `format` for text of `script`: the covering font alone, without font merging; `format`
    // itself where there is none.
    static QTextCharFormat formatFor(QChar::Script script, const QTextCharFormat& format);

    // Where a text's font changes: from `start` on, the text takes the covering font of
    // `script`, or its own font for QChar::Script_Common.
    struct Stretch
    {
        qsizetype start = 0;
        QChar::Script script = QChar::Script_Common;
        // For a stretch of emoji (which keeps the text's font): the covered script Qt shapes it
        // as, from the letter before it or, at the start, after it; Common where there is none.
        // Whatever of it Qt would shape itself is to take that script's covering font (it then
        // draws the box Qt draws after searching every font), the rest drawn apart from Qt.
        QChar::Script shapedAs = QChar::Script_Common;
    };
    // `text` cut into stretches so that no part of it makes Qt search every font: text of a
    // script Qt passes every font over for takes the font covering it. Qt shapes characters of
    // no script (spaces, digits, punctuation) as the script of the text before them, and those
    // at the start as the script of the first letter after them: they go with that text, or its
    // font would be searched for all the same. Emoji keep the text's font, from which their
    // colour font is found, in stretches of their own. Empty for text that needs no covering
    // font (most text).
    static QList<Stretch> stretches(const QString& text);

    // A stretch of text and the covered script whose font it takes.
    struct Covered
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QChar::Script script = QChar::Script_Common;
    };
    // The parts of `text` (one paragraph as Qt shapes it) that take a covering font: the letters
    // of such scripts, and whatever Qt shapes with them (see stretches()). Empty for most text.
    static QList<Covered> covered(const QString& text);
    // What a covered stretch's format gets: the covering font alone, without font merging. Merged
    // into a stretch's own format it gives formatFor(script, format).
    static QTextCharFormat coverFormat(QChar::Script script);
    // Gives each paragraph of `document` from the one holding `from` on the covering fonts its
    // text needs (covered(), by the paragraph's whole text: Qt shapes the characters of no
    // script at the start of one run of styled text as the letters of the run before). Call it
    // once the text is in and before it is laid out; text inserted with EmojiTextObject keeps
    // its emoji objects.
    static void cover(QTextDocument* document, int from = 0);
    // The same for one layout's text: the covering fonts go after the formats it has.
    static void cover(QTextLayout& layout);
    // ICU's sample letter of its script `icuScriptCode` (a `UScriptCode`), or empty where ICU
    // has none.
    static QString sampleLetter(int icuScriptCode);
};
