#pragma once

#include <QSyntaxHighlighter>

// Gives the text of an editable document the covering fonts ScriptFontCover finds for it, as the
// formats of its layout: what the user types or pastes is never changed, and no letter of a
// script Qt passes every installed font over for makes it search them all (a second or two at
// the paste, the first key or the first paint). Each paragraph is looked at again when it
// changes; one without such letters costs a scan of its characters.
class ScriptFontHighlighter final : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit ScriptFontHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};
