#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTextFormat>
#include <QTextObjectInterface>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

// Emoji in a text document, each drawn from EmojiGlyphCache instead of being shaped at every
// layout and paint. An emoji stands in the document as one object character whose format is the
// text's own format plus the emoji: it takes the advance, line metrics and pixels Qt gives the
// emoji in that font, so the document looks and breaks as it would with the emoji as text (an
// emoji whose object would break lines where the emoji would not stays text, the first few of a
// document: past those, each would cost a decoded bitmap at every layout and paint). Its own text
// is kept in the format, for copying and reading aloud.
class EmojiTextObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 16;
    // How many emoji a document keeps as text to keep its line breaks exact. Qt decodes an emoji
    // kept as text at every layout and paint of its line: past these few, the rest go in as
    // objects all the same (a line may then break beside one where the text alone would not), so
    // that no text, however many such emoji it holds (a table of emoji with an escaped bar in
    // every cell, a paragraph of emoji joined by hyphens), costs more to lay out than emoji
    // objects do.
    static constexpr int mostKeptAsText = 16;

    // cursor.insertText(text, format), with each emoji Qt draws from a colour bitmap font
    // inserted as an emoji object. Inside an EmojiMeasuring::Budget scope, an emoji not measured
    // yet past the budget goes in as a placeholder object of an emoji's size, measured later:
    // the text is to be inserted again once EmojiMeasuring::measured comes.
    // Text of a script Qt would search every installed font for goes in as it is: the document
    // gets its covering fonts from ScriptFontCover::cover once its text is in.
    static void insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format);
    // How many emoji `document` keeps as text so far (see insertText): a document built again
    // from a place in it puts the count back to what it was there, so that it goes on as a
    // fresh build of the same text does.
    static int keptAsText(const QTextDocument* document);
    static void setKeptAsText(QTextDocument* document, int count);
    // Lets the document's layout size and draw its emoji. Call it once the text is in (a
    // layout lays out again after every insertion) and before the document is first laid out.
    // The layout is made here with nothing laid out: a document without a text width yet keeps
    // a null page size, and is laid out once, when setTextWidth() gives it its width.
    static void install(QTextDocument* document);

    // The emoji an object character of this format stands for; empty for any other format.
    static QString textOf(const QTextFormat& format);
    // The width the emoji object of `format` takes on its line (its placeholder's while it waits
    // to be measured); 0 for any other format.
    static qreal advanceOf(const QTextFormat& format);
    // The document's text between two positions as QTextDocumentFragment::toPlainText() has it,
    // with each emoji object as its emoji.
    static QString plainText(const QTextDocument* document, int from, int to);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
        const QTextFormat& format) override;
};
