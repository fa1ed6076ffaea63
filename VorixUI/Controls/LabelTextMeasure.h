#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>

#include <memory>

class QPaintDevice;
class QPainter;
class QTextDocument;
class QTextLayout;

// The box plain text takes at a given width, exactly as
// QFontMetrics::boundingRect(QRect(0, 0, width, 2000), flags, text) gives it, and the text drawn
// as QPainter::drawText draws it, with the text shaped only once. A label asks for its text's box
// at several widths (its natural size, its narrowest, its height at each width a layout pass
// tries); QFontMetrics shapes the whole text again at each of them, which is most of the cost of
// measuring. Here the shaped glyphs are kept, and a new width only breaks the lines again;
// painting, at every frame, does not shape it either.
//
// Text holding letters of a script Qt would search every installed font for is laid out as the
// transcript lays out a user's words: in a text document with the covering fonts of
// ScriptFontCover and its emoji as objects drawn from EmojiGlyphCache (Qt shapes an emoji beside
// such a letter as that script, and would draw a box), each paragraph in the direction its first
// letter gives it and aligned as the label aligns it. Other text is drawn as QLabel draws it,
// pixel for pixel, its emoji too.
class LabelTextMeasure
{
public:
    // `device` gives the resolution the font is measured at (the label itself).
    LabelTextMeasure(const QString& text, const QFont& font, const QPaintDevice* device);
    ~LabelTextMeasure();
    LabelTextMeasure(const LabelTextMeasure&) = delete;
    LabelTextMeasure& operator=(const LabelTextMeasure&) = delete;

    // Whether this measures `text` in `font` at `dpi`.
    bool measures(const QString& text, const QFont& font, int dpi) const;

    // Whether the box of `text` under `flags` can be measured here; where not (mnemonics, length
    // variants, forced justification or direction, wrapping anywhere), QFontMetrics measures it.
    static bool canMeasure(const QString& text, int flags);

    // Whether the text is laid out as a document (see above): its `flags` then carry the
    // label's own alignment, which each paragraph reads in its own direction, and it draws text
    // of any direction.
    bool laysOutDocument() const;

    // The text's box at `width` under `flags` (alignment and Qt::TextFlag values). Wrapped text
    // breaks between words, and a word too long for a line where the line ends (Qt's own word
    // wrap never breaks a word: a hash, a token or an address would run past the label and ask
    // for all its width).
    QRect bounds(int width, int flags);

    // The width of the text's widest word under `flags`: the narrowest it wraps to without
    // breaking a word.
    int widestWord(int flags);

    // Draws the text in `rect` as QPainter::drawText(rect, flags, text) would, for left-to-right
    // text, with the painter's pen.
    void draw(QPainter* painter, const QRect& rect, int flags);

private:
    struct Extent
    {
        qreal width = 0;
        qreal height = 0;
    };
    // Breaks the lines for `box` and places them; `clipped` stops at the first line that reaches
    // the box's bottom, as drawn text does.
    Extent layOut(const QRectF& box, int flags, bool clipped);
    static QPointF offset(const QRectF& box, const Extent& extent, int flags);

    void prepare(bool expandTabs, bool justify);
    // The document, laid out for `flags` at `width` (-1: unwrapped); with `breakWords`, a word
    // too long for a line breaks where it ends.
    QTextDocument& document(int flags, qreal width, bool breakWords = true);
    QRect documentBounds(int width, int flags);
    void drawDocument(QPainter* painter, const QRect& rect, int flags);

    QString m_text;
    // The font as the label holds it, and as it is measured (at the label's resolution).
    QFont m_sourceFont;
    QFont m_font;
    int m_dpi = 0;
    qreal m_leading = 0;
    int m_tabStop = 0;
    // How the layout's text and option were prepared: tabs kept or made spaces, justified or not.
    int m_prepared = -1;
    std::unique_ptr<QTextLayout> m_layout;
    // For text with emoji or covered letters (see above), instead of the layout.
    std::unique_ptr<QTextDocument> m_document;
    int m_documentFlags = -1;
    bool m_documentBreaksWords = true;
};
