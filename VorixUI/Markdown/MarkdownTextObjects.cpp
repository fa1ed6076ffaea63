#include "MarkdownTextObjects.h"

#include "Core/Markdown/MathFormula.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/EmojiMeasuring.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal fallbackWidth = 600;
// A code line longer than this is measured and drawn by the code font's fixed advance: shaping
// all of it for every paint would hold the GUI thread.
constexpr qsizetype longLine = 2000;
constexpr int manyLines = 500;

// A code line as drawn (one of at most `longLine` characters): its tabs stand for the spaces to
// the next stop of four columns. Only drawn so: the code keeps its tabs, and copies with them.
QString shownLine(QStringView line)
{
    if (!line.contains(u'\t'))
        return line.toString();
    QString shown;
    shown.reserve(line.size() + 16);
    for (const QChar c : line) {
        if (c == u'\t')
            shown.append(QString(4 - shown.size() % 4, u' '));
        else
            shown.append(c);
    }
    return shown;
}

QFont codeFont(const VorixChatStructuredTextStyle& style)
{
    return style.monospaced(style.bodySize * VorixChatStructuredTextStyle::codeScale);
}

QFont headerFont(const VorixChatStructuredTextStyle& style, bool monospaced)
{
    return monospaced
        ? style.monospaced(VorixChatStructuredTextStyle::codeHeaderFont, QFont::Medium)
        : style.font(VorixChatStructuredTextStyle::codeHeaderFont, QFont::Medium);
}

// The room a block object may take: the text width less the indents of its block.
qreal availableWidth(QTextDocument* doc, int position)
{
    const qreal textWidth = doc->textWidth() > 0 ? doc->textWidth() : fallbackWidth;
    const QTextBlockFormat format = doc->findBlock(position).blockFormat();
    const qreal width
        = textWidth - format.leftMargin() - format.rightMargin() - 2 * doc->documentMargin();
    return std::max<qreal>(width, 40);
}

} // namespace

MarkdownTextObjects::MarkdownTextObjects(const std::vector<MarkdownEmbeddedObject>* objects,
    const VorixChatStructuredTextStyle* style, QObject* parent)
    : QObject(parent)
    , m_objects(objects)
    , m_style(style)
{
}

namespace {

// Font metrics are costly to make and the same for every block of a size: kept per body size.
struct CodeMetrics
{
    qreal headerHeight = 0;
    qreal lineHeight = 0;
};

const CodeMetrics& codeMetrics(const VorixChatStructuredTextStyle& style)
{
    static QHash<int, CodeMetrics> cache;
    const int key = qRound(style.bodySize * 64);
    auto it = cache.find(key);
    if (it == cache.end()) {
        CodeMetrics m;
        const qreal label = QFontMetricsF(headerFont(style, false)).height();
        m.headerHeight = std::max(label, VorixChatStructuredTextStyle::codeHeaderPlaceholder)
            + 2 * VorixChatStructuredTextStyle::codeHeaderPaddingV;
        const QFont font = codeFont(style);
        m.lineHeight = QFontMetricsF(font).height()
            + VorixChatStructuredTextStyle::codeLineSpacingEm * font.pointSizeF() / 0.75;
        it = cache.insert(key, m);
    }
    return *it;
}

qreal halfXHeight(const QFont& font)
{
    // Asked for every inline formula at every layout: keyed by the font itself, no text made.
    static QHash<QFont, qreal> cache;
    auto it = cache.find(font);
    if (it == cache.end())
        it = cache.insert(font, QFontMetricsF(font).xHeight() / 2);
    return *it;
}

} // namespace

qreal MarkdownTextObjects::codeHeaderHeight(const VorixChatStructuredTextStyle& style)
{
    return codeMetrics(style).headerHeight;
}

qreal MarkdownTextObjects::codeLineHeight(const VorixChatStructuredTextStyle& style)
{
    return codeMetrics(style).lineHeight;
}

QRectF MarkdownTextObjects::copyButtonRect(
    const VorixChatStructuredTextStyle& style, qreal blockWidth)
{
    const QFontMetricsF metrics(headerFont(style, false));
    const qreal icon = VorixSymbols::boxSize(int(VorixChatStructuredTextStyle::codeHeaderFont));
    const qreal text = std::max(
        metrics.horizontalAdvance(copyText(false)), metrics.horizontalAdvance(copyText(true)));
    const qreal width = icon + 4 + text;
    const qreal header = codeHeaderHeight(style);
    const qreal height = std::max(icon, metrics.height());
    // A little slack around the control makes it an easier target without moving what is drawn.
    return QRectF(blockWidth - VorixChatStructuredTextStyle::codeHeaderPaddingH - width,
        (header - height) / 2, width, height)
        .adjusted(-4, -3, 4, 3);
}

qreal MarkdownTextObjects::codeContentWidth(
    const VorixChatStructuredTextStyle& style, const MarkdownEmbeddedObject& object)
{
    if (object.contentWidth <= 0
        || (object.contentWidthProvisional
            && object.contentWidthGeneration != EmojiMeasuring::generation())) {
        const QFont font = codeFont(style);
        const qreal cell = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
        // Past a few hundred lines, every line is measured by the fixed advance too.
        const bool estimate = object.lineCount > manyLines;
        // Emoji are measured within the turn's budget, like every line drawn: a width made with
        // placeholders for some is used until they are measured, and made again then.
        const int queued = EmojiMeasuring::deferredSoFar();
        qreal widest = 0;
        for (const QStringView line : QStringView(object.source).split(QLatin1Char('\n')))
            widest = std::max(widest,
                estimate || line.size() > longLine
                    ? line.size() * cell
                    : EmojiLineText::horizontalAdvance(font, shownLine(line), true));
        object.contentWidth = widest + 2 * VorixChatStructuredTextStyle::codePaddingH;
        object.contentWidthProvisional = EmojiMeasuring::deferredSoFar() > queued;
        object.contentWidthGeneration = EmojiMeasuring::generation();
    }
    return object.contentWidth;
}

const MarkdownEmbeddedObject* MarkdownTextObjects::objectAt(
    const std::vector<MarkdownEmbeddedObject>& objects, int position)
{
    const auto it = std::lower_bound(objects.begin(), objects.end(), position,
        [](const MarkdownEmbeddedObject& object, int at) { return object.position < at; });
    return it != objects.end() && it->position == position ? &*it : nullptr;
}

QSizeF MarkdownTextObjects::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat&)
{
    const MarkdownEmbeddedObject* found = objectAt(*m_objects, posInDocument);
    if (!found)
        return {};
    const MarkdownEmbeddedObject& object = *found;
    switch (object.kind) {
    case MarkdownEmbeddedObject::Kind::Rule:
        object.size = QSizeF(availableWidth(doc, posInDocument), 1);
        break;
    case MarkdownEmbeddedObject::Kind::Code: {
        // A part of a code block has the header and padding of the edges it has.
        const qreal height = (object.openTop ? 0 : codeHeaderHeight(*m_style))
            + (2 - int(object.openTop) - int(object.openBottom))
                * VorixChatStructuredTextStyle::codePaddingV
            + object.lineCount * codeLineHeight(*m_style);
        object.size = QSizeF(availableWidth(doc, posInDocument), std::ceil(height));
        break;
    }
    case MarkdownEmbeddedObject::Kind::Math: {
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
        if (object.formula) {
            width = object.formula->width();
            ascent = object.formula->ascent();
            descent = object.formula->descent();
        } else {
            const QFontMetricsF metrics(object.font);
            width = EmojiLineText::horizontalAdvance(object.font, object.source);
            ascent = metrics.ascent();
            descent = metrics.descent();
        }
        if (object.display) {
            // Alone in its block: the object stands on the line's baseline.
            object.padTop = 0;
            object.size = QSizeF(width, ascent + descent);
        } else {
            // Inline formulas are centred on the x-height by the text layout; padding one side
            // puts the formula's own baseline on the text's baseline.
            // The object keeps the font of the text around it, as its format has it.
            const qreal halfX = halfXHeight(object.font);
            const qreal k = ascent - descent - halfX;
            object.padTop = k < 0 ? -k : 0;
            const qreal padBottom = k > 0 ? k : 0;
            object.size = QSizeF(width, ascent + descent + object.padTop + padBottom);
        }
        break;
    }
    }
    return object.size;
}

void MarkdownTextObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*,
    int posInDocument, const QTextFormat& format)
{
    const MarkdownEmbeddedObject* found = objectAt(*m_objects, posInDocument);
    if (!found)
        return;
    const MarkdownEmbeddedObject& object = *found;
    switch (object.kind) {
    case MarkdownEmbeddedObject::Kind::Rule:
        painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), m_style->borderSubtle);
        break;
    case MarkdownEmbeddedObject::Kind::Code:
        drawCode(painter, rect, object);
        break;
    case MarkdownEmbeddedObject::Kind::Math:
        drawMath(painter, rect, object, format.foreground().color());
        break;
    }
}

void MarkdownTextObjects::drawMath(QPainter* painter, const QRectF& rect,
    const MarkdownEmbeddedObject& object, const QColor& color)
{
    if (object.formula) {
        object.formula->paint(painter,
            QPointF(rect.left(), rect.top() + object.padTop + object.formula->ascent()), color);
        return;
    }
    painter->save();
    painter->setFont(object.font);
    painter->setPen(m_style->text);
    EmojiLineText::draw(*painter,
        QPointF(rect.left(), rect.top() + object.padTop + QFontMetricsF(object.font).ascent()),
        object.source);
    painter->restore();
}

void MarkdownTextObjects::drawCodeHeader(QPainter* painter, const QRectF& rect,
    const MarkdownEmbeddedObject& object, const QPainterPath& outline)
{
    const VorixChatStructuredTextStyle& style = *m_style;
    const qreal header = codeHeaderHeight(style);
    painter->save();
    painter->setClipPath(outline, Qt::IntersectClip);
    QColor strip = style.borderSubtle;
    strip.setAlphaF(strip.alphaF() * VorixChatStructuredTextStyle::codeHeaderOpacity);
    painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), header), strip);
    painter->restore();

    if (!object.language.isEmpty()) {
        painter->setFont(headerFont(style, true));
        painter->setPen(style.textMuted);
        const QRectF label(rect.left() + VorixChatStructuredTextStyle::codeHeaderPaddingH,
            rect.top(), rect.width() / 2, header);
        EmojiLineText::draw(
            *painter, label, Qt::AlignLeft | Qt::AlignVCenter, QLocale().toLower(object.language));
    }
    const bool copied = state && state->showsCopied(object.codeIndex);
    const bool hovered = state && state->hoveredCopyButton == object.codeIndex;
    const QRectF button = copyButtonRect(style, rect.width()).translated(rect.topLeft());
    if (hovered) {
        QPainterPath hover;
        hover.addRoundedRect(button, 4, 4);
        painter->fillPath(hover, style.borderSubtle);
    }
    const QRectF inner = button.adjusted(4, 3, -4, -3);
    const int icon = VorixSymbols::boxSize(int(VorixChatStructuredTextStyle::codeHeaderFont));
    const QColor controlColor = hovered ? style.text : style.textMuted;
    VorixSymbols::paint(painter, QRectF(inner.left(), inner.center().y() - icon / 2.0, icon, icon),
        copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), icon, controlColor,
        VorixSymbols::Weight::medium);
    painter->setFont(headerFont(style, false));
    painter->setPen(controlColor);
    painter->drawText(QRectF(inner.left() + icon + 4, inner.top(), inner.width(), inner.height()),
        Qt::AlignLeft | Qt::AlignVCenter, copyText(copied));
}

void MarkdownTextObjects::drawCode(
    QPainter* painter, const QRectF& rect, const MarkdownEmbeddedObject& object)
{
    const VorixChatStructuredTextStyle& style = *m_style;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A part of a code block cut between pieces of a long text runs on past its open edges: its
    // frame's corners there are drawn outside what it paints.
    painter->setClipRect(rect, Qt::IntersectClip);
    const qreal beyond = 2 * VorixChatStructuredTextStyle::frameRadius;
    const QRectF frame = rect.adjusted(
        0.5, object.openTop ? -beyond : 0.5, -0.5, object.openBottom ? beyond : -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, VorixChatStructuredTextStyle::frameRadius,
        VorixChatStructuredTextStyle::frameRadius);
    painter->fillPath(outline, style.surfaceMuted);

    // Header strip: language, copy control.
    const qreal header = object.openTop ? 0 : codeHeaderHeight(style);
    if (!object.openTop)
        drawCodeHeader(painter, rect, object, outline);

    // Code: lines keep their breaks and run past the edge; the body scrolls sideways.
    const QRectF body(rect.left(), rect.top() + header, rect.width(), rect.height() - header);
    painter->save();
    painter->setClipRect(body.adjusted(1, 0, -1, -1), Qt::IntersectClip);
    const QFont font = codeFont(style);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(style.textBody);
    const qreal lineHeight = codeLineHeight(style);
    const qreal halfLeading = (lineHeight - metrics.height()) / 2;
    qreal y = body.top() + (object.openTop ? 0 : VorixChatStructuredTextStyle::codePaddingV);
    const QRectF clip = painter->clipBoundingRect();
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    const qreal left = body.left() + VorixChatStructuredTextStyle::codePaddingH - object.scroll;
    for (const QStringView line : QStringView(object.source).split(QLatin1Char('\n'))) {
        if (y + lineHeight >= clip.top() && y <= clip.bottom()) {
            const qreal baseline = y + halfLeading + metrics.ascent();
            if (line.size() > longLine) {
                // Only the stretch in view is shaped and drawn, placed by the font's fixed
                // advance, as every code line is drawn (its emoji and covering fonts).
                const qsizetype first = std::clamp<qsizetype>(
                    qsizetype((clip.left() - left) / cell) - 8, 0, line.size());
                const qsizetype count = qsizetype(clip.width() / cell) + 16;
                EmojiLineText::draw(*painter, QPointF(left + first * cell, baseline),
                    line.mid(first, count).toString(), true);
            } else {
                EmojiLineText::draw(*painter, QPointF(left, baseline), shownLine(line), true);
            }
        }
        y += lineHeight;
    }
    painter->restore();

    // A thin bar shows how far a block that scrolls sideways has been moved.
    const qreal contentWidth = codeContentWidth(style, object);
    if (contentWidth > rect.width() + 1) {
        const qreal track = rect.width() - 2 * VorixChatStructuredTextStyle::frameRadius;
        const qreal thumb = std::max<qreal>(24, track * rect.width() / contentWidth);
        const qreal maxScroll = contentWidth - rect.width();
        const qreal x = rect.left() + VorixChatStructuredTextStyle::frameRadius
            + (track - thumb) * std::clamp(object.scroll / maxScroll, 0.0, 1.0);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, rect.bottom() - 5, thumb, 3), 1.5, 1.5);
        painter->fillPath(bar, style.borderSubtle.lighter(160));
    }

    painter->setPen(QPen(style.borderSubtle, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(outline);
    painter->restore();
}
