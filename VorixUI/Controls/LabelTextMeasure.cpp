/*
 * Measures and paints one text at changing widths while keeping its shaped glyphs. The constructor
 * chooses the path for the object's whole life: a QTextDocument when ScriptFontCover reports
 * covered text, otherwise a QTextLayout that is built on first use. Bounds, widest word and
 * drawing all take the document if there is one. Both layouts are shared between these calls and
 * their lines are broken again as width or flags change, so lines left by an earlier call can't be
 * relied on.
 */
#include "LabelTextMeasure.h"

#include "EmojiTextObject.h"
#include "ScriptFontCover.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

LabelTextMeasure::LabelTextMeasure(
    const QString& text, const QFont& font, const QPaintDevice* device)
    : m_text(text)
    , m_sourceFont(font)
    , m_font(device ? QFont(font, device) : font)
    , m_dpi(device ? device->logicalDpiY() : 0)
{
    const QFontMetricsF metrics(m_font);
    m_leading = metrics.leading();
    // Eight advances of "x", rounded to a whole number: 7.3 gives 58.
    m_tabStop = int(std::lround(metrics.horizontalAdvance(u'x') * 8));
    // From here on, a null m_document is what selects the QTextLayout path.
    if (ScriptFontCover::covered(text).isEmpty())
        return;
    m_document = std::make_unique<QTextDocument>();
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(m_font);
    // One paragraph, as drawn text has it: a line break breaks the line, a carriage return and
    // a tab are spaces.
    QString shown = text;
    // A newline inserted through a cursor would start a new paragraph; a line separator breaks the
    // line within the same one.
    for (QChar& c : shown) {
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    QTextCursor cursor(m_document.get());
    QTextCharFormat format;
    format.setFont(m_font);
    // The order matters: the covering fonts are set on text already inserted, and the emoji layout
    // goes in last because it would lay out again after an insertion.
    EmojiTextObject::insertText(cursor, shown, format);
    ScriptFontCover::cover(m_document.get());
    EmojiTextObject::install(m_document.get());
}

// Defined here, where QTextLayout and QTextDocument are complete types, as their unique_ptr
// members need.
LabelTextMeasure::~LabelTextMeasure() = default;

bool LabelTextMeasure::measures(const QString& text, const QFont& font, int dpi) const
{
    // Compares with the font as it was passed in, since m_font may have been resolved to the
    // device. Without a device the stored dpi is 0.
    return dpi == m_dpi && text == m_text && font == m_sourceFont;
}

bool LabelTextMeasure::canMeasure(const QString& text, int flags)
{
    // Mnemonics change the text shown; length variants (texts split by U+009C), forced
    // justification or right-to-left and wrapping anywhere lay it out in ways the kept layout
    // does not follow.
    const int unsupported = Qt::TextShowMnemonic | Qt::TextHideMnemonic
        | Qt::TextJustificationForced | Qt::TextForceRightToLeft | Qt::TextWrapAnywhere;
    return !text.isEmpty() && !(flags & unsupported) && !text.contains(QChar(0x9c));
}

void LabelTextMeasure::prepare(bool expandTabs, bool justify)
{
    // Bit 1 stands for expanded tabs and bit 2 for justification, so both together give 3. The
    // initial -1 matches no combination.
    const int prepared = (expandTabs ? 1 : 0) | (justify ? 2 : 0);
    if (m_layout && prepared == m_prepared)
        return;
    m_prepared = prepared;
    // As measuring text does: a carriage return is a space, a newline breaks the line, and a tab
    // is a space unless tabs are expanded.
    QString shown = m_text;
    for (QChar& c : shown) {
        if (c == u'\r' || (c == u'\t' && !expandTabs))
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    // Tabs are replaced in the string itself, so a change of either bit needs a new layout and
    // shapes the text again.
    m_layout = std::make_unique<QTextLayout>(shown, m_font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(justify ? Qt::AlignJustify : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (expandTabs)
        option.setTabStopDistance(m_tabStop);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    // The layout stays open: each measure clears the lines and breaks them again at its width.
    // Beginning a new layout would discard the shaped glyphs.
    m_layout->beginLayout();
}

LabelTextMeasure::Extent LabelTextMeasure::layOut(const QRectF& box, int flags, bool clipped)
{
    // Tabs are expanded for left-aligned text only, which is why callers add Qt::AlignLeft when no
    // horizontal alignment is given.
    prepare((flags & Qt::TextExpandTabs) && (flags & Qt::AlignLeft), flags & Qt::AlignJustify);
    // Unwrapped text gets a line width of 16777216, so that in practice only line separators break
    // it.
    const qreal lineWidth
        = (flags & Qt::TextWordWrap) ? std::max<qreal>(0, box.width()) : qreal(0x01000000);
    m_layout->clearLayout();
    Extent extent { 0, -m_leading };
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(lineWidth);
        extent.height = std::ceil(extent.height + m_leading);
        line.setPosition(QPointF(0, extent.height));
        extent.height += line.ascent() + line.descent();
        extent.width = std::max(extent.width, line.naturalTextWidth());
        // Drawn text stops at the first line that reaches the box's bottom.
        if (clipped && extent.height >= box.height())
            break;
    }
    return extent;
}

// How far the text block moves inside the box; top and left alignment leave 0. A block larger than
// the box gets a negative shift: 120 wide in a box of 100 gives -20 when right-aligned and -10
// when centred.
QPointF LabelTextMeasure::offset(const QRectF& box, const Extent& extent, int flags)
{
    QPointF offset;
    if (flags & Qt::AlignBottom)
        offset.setY(box.height() - extent.height);
    else if (flags & Qt::AlignVCenter)
        offset.setY((box.height() - extent.height) / 2);
    if (flags & Qt::AlignRight)
        offset.setX(box.width() - extent.width);
    else if (flags & Qt::AlignHCenter)
        offset.setX((box.width() - extent.width) / 2);
    return offset;
}

bool LabelTextMeasure::laysOutDocument() const { return bool(m_document); }

QTextDocument& LabelTextMeasure::document(int flags, qreal width, bool breakWords)
{
    // Only flags that change line breaking or horizontal placement are compared. Vertical
    // alignment is applied by the callers, so changing it does not lay the document out again. The
    // initial -1 equals no masked value, so the first call sets the options.
    const int wanted = flags & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute | Qt::TextWordWrap);
    if (wanted != m_documentFlags || breakWords != m_documentBreaksWords) {
        m_documentFlags = wanted;
        m_documentBreaksWords = breakWords;
        QTextOption option = m_document->defaultTextOption();
        option.setWrapMode(!(flags & Qt::TextWordWrap) ? QTextOption::NoWrap
                : breakWords                           ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                       : QTextOption::WordWrap);
        option.setAlignment(Qt::Alignment(flags & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute)));
        m_document->setDefaultTextOption(option);
    }
    // Setting the width lays the document out again, so an unchanged width is skipped.
    if (m_document->textWidth() != width)
        m_document->setTextWidth(width);
    return *m_document;
}

QRect LabelTextMeasure::documentBounds(int width, int flags)
{
    QTextDocument& laidOut
        = document(flags, (flags & Qt::TextWordWrap) ? qreal(std::max(0, width)) : qreal(-1));
    // The ideal width is what the lines really use; the document's size would also count the
    // unused part of the text width.
    const Extent extent { laidOut.idealWidth(), laidOut.size().height() };
    const QRectF box(QRect(0, 0, width, 2000));
    // The rectangle grows outwards to whole pixels: left 10.5 and width 61 become 10 to 72.
    return QRectF(offset(box, extent, flags), QSizeF(extent.width, extent.height)).toAlignedRect();
}

void LabelTextMeasure::drawDocument(QPainter* painter, const QRect& rect, int flags)
{
    // Laid out at the box's width, so that each line stands where its alignment puts it.
    QTextDocument& laidOut = document(flags, rect.width());
    const qreal height = laidOut.size().height();
    // The document starts at its own top, so vertical alignment is worked out here. Text 30 high
    // centred in a rect 20 high starts 5 above it.
    qreal top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.top() + rect.height() - height;
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - height) / 2;
    QAbstractTextDocumentLayout::PaintContext context;
    // A document layout takes its default text colour from the context's palette, not from the
    // painter's pen.
    context.palette.setColor(QPalette::Text, painter->pen().color());
    const bool clipped = !(flags & Qt::TextDontClip)
        && (height > rect.height() || laidOut.idealWidth() > rect.width());
    painter->save();
    if (clipped)
        painter->setClipRect(rect, Qt::IntersectClip);
    painter->translate(rect.left(), top);
    // The rect in the document's coordinates, after the translation: with the rect at 10 and the
    // text starting at 5, the visible part begins at 5.
    context.clip = QRectF(0, rect.top() - top, rect.width(), rect.height());
    laidOut.documentLayout()->draw(painter, context);
    painter->restore();
}

QRect LabelTextMeasure::bounds(int width, int flags)
{
    if (m_document)
        return documentBounds(width, flags);
    // Measured without a painter, text runs left to right; without a horizontal alignment it is
    // aligned left (which also decides whether tabs are expanded).
    if (!(flags & Qt::AlignHorizontal_Mask))
        flags |= Qt::AlignLeft;
    // Vertical alignment is relative to the height of 2000: centred text 30 high has its top at
    // 985.
    const QRectF box(QRect(0, 0, width, 2000));
    const Extent extent = layOut(box, flags, false);
    return QRectF(offset(box, extent, flags), QSizeF(extent.width, extent.height)).toAlignedRect();
}

int LabelTextMeasure::widestWord(int flags)
{
    // Laid out at no width with no break inside a word: each line holds one word.
    flags |= Qt::TextWordWrap;
    // Passing false turns off breaking inside words. The document remembers this, so the next call
    // that allows it sets the wrap mode back.
    if (m_document)
        return int(std::ceil(document(flags, 0, false).idealWidth()));
    if (!(flags & Qt::AlignHorizontal_Mask))
        flags |= Qt::AlignLeft;
    // Makes sure a layout exists before its option is read. The same call inside layOut then finds
    // nothing changed and returns early, leaving the wrap mode set below in place.
    prepare((flags & Qt::TextExpandTabs) && (flags & Qt::AlignLeft), flags & Qt::AlignJustify);
    QTextOption option = m_layout->textOption();
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    const Extent extent = layOut(QRectF(0, 0, 0, 2000), flags, false);
    // Must be put back: prepare does not set the option again while its two bits stay the same, so
    // later measures would stop breaking overlong words.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    return int(std::ceil(extent.width));
}

void LabelTextMeasure::draw(QPainter* painter, const QRect& rect, int flags)
{
    if (m_document) {
        drawDocument(painter, rect, flags);
        return;
    }
    if (!(flags & Qt::AlignHorizontal_Mask))
        flags |= Qt::AlignLeft;
    const QRectF box(rect);
    const bool clipped = !(flags & Qt::TextDontClip);
    // The last measure may have broken the lines at another width, so they are broken again for
    // this rect. When clipping, lines below the box are not created, and the loop below draws just
    // those that exist.
    const Extent extent = layOut(box, flags, clipped);
    const QPointF shift = offset(box, extent, flags);
    // The painter's state is saved and clipped only if the text block leaves the box.
    const bool restore = clipped
        && !box.contains(QRectF(box.topLeft() + shift, QSizeF(extent.width, extent.height)));
    if (restore) {
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // Lines are aligned one by one, by their own advance: lines of 60 and 80 right-aligned in
        // a box of 100 start at 40 and 20. The block's horizontal shift serves just the clipping
        // test above.
        qreal x = 0;
        if (flags & Qt::AlignRight)
            x = box.width() - line.horizontalAdvance();
        else if (flags & Qt::AlignHCenter)
            x = (box.width() - line.horizontalAdvance()) / 2;
        // Only the block's vertical shift is added here, as the line already holds the y position
        // layOut gave it.
        line.draw(painter, QPointF(box.x() + x, box.y() + shift.y()));
    }
    if (restore)
        painter->restore();
}
