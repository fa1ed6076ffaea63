#include "ChatMarkdownDocument.h"

#include "Core/Markdown/MarkdownLinks.h"
#include "Core/Markdown/MarkdownNode.h"
#include "Core/Markdown/MathFormula.h"
#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "VorixUI/Controls/EmojiTextObject.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Markdown/MarkdownTextObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>

using VorixMarkdown::Block;
using VorixMarkdown::formulaText;
using VorixMarkdown::Span;
using Style = VorixChatStructuredTextStyle;

namespace {

struct ListMarker
{
    enum class Kind { Bullet, Number, Task };
    Kind kind = Kind::Bullet;
    int blockNumber = -1;
    int level = 1;
    int number = 0;
    bool done = false;
    qreal boxLeft = 0;
};

struct QuoteRange
{
    int firstBlock = -1;
    int lastBlock = -1;
    qreal barLeft = 0;
    // A quote cut between pieces of a long text runs on above the document's top or below its
    // end: its bar does.
    bool openTop = false;
    bool openBottom = false;
};

// Where the builder stands: indent of the current container and how its text looks.
struct Context
{
    qreal indent = 0;
    QColor color;
    qreal lineSpacing = 0; // extra pixels between lines
    int listDepth = 0;
};

QString markerText(const ListMarker& marker)
{
    switch (marker.kind) {
    case ListMarker::Kind::Bullet:
        return QStringLiteral("- ");
    case ListMarker::Kind::Number:
        return QString::number(marker.number) + QStringLiteral(". ");
    case ListMarker::Kind::Task:
        return marker.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    }
    return {};
}

QString inlineText(const QString& text)
{
    // Read as every name is: no control reorders what it says (a link labelled "fdp.exe" never
    // reads "exe.pdf") or hides in it, and a block separator, which would split the block,
    // becomes a space. Most runs have none: those are shared, not copied.
    return Vorix::IsolatedText::readable(text);
}

// Inline code as written: read as any run, but its tabs stay tabs, so it copies as the code it is.
QString inlineCode(const QString& text)
{
    if (!text.contains(u'\t'))
        return inlineText(text);
    QStringList parts = text.split(u'\t');
    for (QString& part : parts)
        part = inlineText(part);
    return parts.join(u'\t');
}

// Whether a run shows anything but white space.
bool hasVisibleText(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// Bounds that keep any one reply quick to build and lay out on the GUI thread. Text laid out
// as one paragraph costs more than linearly with the length of its longest word and with its
// number of differently styled runs, and a table's cells are all laid out at once, each measured
// for the widths its column may take: a paragraph past either bound is shown as plain text in a
// block of its own that draws only its visible lines, and a table's rows past its bounds (in
// rows, in cells, in the text of one cell) follow it likewise, one line a row; a table of more
// columns than its bound is such text whole.
constexpr qsizetype maxParagraphText = VorixMarkdown::maxStyledParagraphText;
using VorixMarkdown::maxTableCells;
using VorixMarkdown::maxTableCellText;
using VorixMarkdown::maxTableColumns;

// The narrowest a column of a table wider than the text is made.
constexpr qreal minColumnWidthEm = 6;

// A formula left to its source is set as text whose format says where it starts (which also
// keeps two such formulas side by side apart) and whether it stood between double dollar
// signs, so that it copies between its dollar signs as a typeset one does.
constexpr int sourceFormulaStart = QTextFormat::UserProperty + 17;
constexpr int sourceFormulaDisplay = QTextFormat::UserProperty + 18;

} // namespace

struct ChatMarkdownDocument::Private
{
    std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed;
    Style style;
    std::unique_ptr<QTextDocument> doc;
    mutable MarkdownTextObjects* objectsHandler = nullptr; // made with the layout
    std::vector<MarkdownEmbeddedObject> objects;
    std::vector<int> codeObjects;
    std::vector<ListMarker> markers;
    QHash<int, int> markerByBlock;
    std::vector<QuoteRange> quotes;
    std::vector<QTextTable*> tables;
    // Per table: the width its cells want unwrapped, and how far it is scrolled sideways.
    struct TableSpan
    {
        qreal natural = 0;
        qreal scroll = 0;
        // A table cut between the pieces of a long text: its frame goes on above or below.
        bool openTop = false;
        bool openBottom = false;
        // The names of its columns, for a part of such a table without its header row.
        QStringList columnNames;
    };
    std::vector<TableSpan> tableSpans;
    qreal width = -1;

    // Character formats, made once per document for each font, colour and emphasis: a long
    // reply has thousands of runs but a handful of formats, and setting a font on a format (and
    // the document's lookup of a format object it has not seen) costs more than the run itself.
    struct BaseFormat
    {
        int size = 0; // in 1/64 pixel
        QFont::Weight weight = QFont::Normal;
        QRgb color = 0;
        bool colored = false;
        QTextCharFormat format;
    };
    struct RunFormat
    {
        QTextCharFormat base;
        int flags = 0;
        qreal fontSize = 0;
        QTextCharFormat format;
    };
    // Deques: a format handed out stays where it is while others are added.
    std::deque<BaseFormat> baseFormats;
    std::deque<RunFormat> runFormats;
    // The body font at a size and weight, in a colour when one is given.
    const QTextCharFormat& baseFormat(
        qreal size, QFont::Weight weight = QFont::Normal, const QColor& color = QColor());
    // A run's format: the base's font with the run's emphasis, or the code face.
    const QTextCharFormat& runFormat(const QTextCharFormat& base, int flags, qreal fontSize);

    // Build state.
    QTextCursor cursor;
    bool firstBlock = true;
    bool reuseBlock = true;
    std::optional<qreal> pendingTop;
    std::optional<ListMarker> pendingMarker;
    std::vector<int> openQuotes;
    // The names of the columns of the table being built, when it does not show its header row.
    QStringList columnNames;

    // The builder's state before each top-level block, so that a newer version of the message
    // can be built again from its first changed block.
    struct Checkpoint
    {
        int position = 0;
        std::size_t objects = 0;
        std::size_t codeObjects = 0;
        std::size_t markers = 0;
        std::size_t quotes = 0;
        std::size_t tables = 0;
        bool firstBlock = true;
        bool reuseBlock = true;
        int emojiKeptAsText = 0;
    };
    std::vector<Checkpoint> checkpoints;

    qreal em() const { return style.bodySize; }

    void build(std::size_t from = 0);
    // How the blocks that stand above the document in a longer text end (see
    // ParsedMarkdown::above): the bottom margin of their last block, and whether a table ends
    // them (the block after a table keeps no margin of its own).
    std::pair<qreal, bool> endOf(const Block& above) const;
    void restore(const Checkpoint& checkpoint);
    void buildBlocks(const std::vector<Block>& blocks, const Context& ctx);
    void buildBlock(const Block& block, const Context& ctx);
    void buildParagraph(const Block& block, const Context& ctx, qreal ownTop);
    void buildHeading(const Block& block, const Context& ctx);
    void buildList(const Block& block, const Context& ctx);
    void buildQuote(const Block& block, const Context& ctx);
    void buildCode(const Block& block, const Context& ctx);
    void buildRule(const Context& ctx);
    void buildTable(const Block& block, const Context& ctx);
    void buildTableText(const Block& block, std::size_t from, const Context& ctx);
    void newBlock(QTextBlockFormat format, const QTextCharFormat& charFormat, qreal ownTop);
    void insertSpans(QTextCursor& cursor, const std::vector<Span>& spans, std::size_t from,
        std::size_t to, const QTextCharFormat& base, qreal fontSize);
    void insertObject(QTextCursor& cursor, MarkdownEmbeddedObject object, QTextCharFormat format,
        QTextCharFormat::VerticalAlignment alignment);
    void insertCode(QTextCursor& cursor, const QString& code, const QString& language,
        const QTextCharFormat& format, const Block* part = nullptr);
    void collapseTrailingBlock();
    void blockStarted(int number);

    QRectF objectRect(const MarkdownEmbeddedObject& object) const;
    // Tables take their natural width up to one and a half times the text's; wider ones scroll.
    void sizeTable(std::size_t index);
    void sizeTables();
    static qreal naturalWidth(QTextTable* table);
    // The rounded frame a table stands in, as far as it is visible, in document coordinates.
    QRectF tableBox(std::size_t index) const;
    QRectF tableGrid(std::size_t index) const;
    qreal tableMaxScroll(std::size_t index) const;
    // A point of the view in the document's own coordinates (inside a scrolled table).
    QPointF documentPoint(QPointF point) const;
    QRectF blockRect(int blockNumber) const;
    // The document's layout, made on first use (mostly when the width is first set).
    QAbstractTextDocumentLayout* layout() const;
};

ChatMarkdownDocument::ChatMarkdownDocument(
    std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed, const Style& style)
    : d(std::make_unique<Private>())
{
    d->parsed = std::move(parsed);
    d->style = style;
    d->doc = std::make_unique<QTextDocument>();
    d->doc->setDocumentMargin(0);
    d->doc->setUndoRedoEnabled(false);
    d->doc->setDefaultFont(style.font(style.bodySize));
    d->firstBlock = !style.continuesAbove;
    // A reply keeps its first few emoji as text in its first piece only: in every piece, they
    // would cost what the few spare, each decoded again at each layout and paint.
    if (style.continuesAbove)
        EmojiTextObject::setKeptAsText(d->doc.get(), EmojiTextObject::mostKeptAsText);
    // Built before the document has a layout: with one, every insertion would lay out again.
    d->build();
}

ChatMarkdownDocument::~ChatMarkdownDocument() = default;

int ChatMarkdownDocument::update(std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed)
{
    const auto& before = d->parsed ? d->parsed->root.children : std::vector<Block>();
    const auto& after = parsed ? parsed->root.children : std::vector<Block>();
    std::size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    // The last unchanged block may still be open (a list that gains an item, a table a row):
    // the builder joins neighbours only within a block, so it is enough to start at the first
    // changed one.
    const auto* aboveBefore = d->parsed ? d->parsed->above.get() : nullptr;
    const auto* aboveAfter = parsed ? parsed->above.get() : nullptr;
    const bool sameAbove
        = aboveBefore == aboveAfter || (aboveBefore && aboveAfter && *aboveBefore == *aboveAfter);
    d->parsed = std::move(parsed);
    if (same == before.size() && same == after.size() && sameAbove)
        return int(same);
    // New tables are given their width as they are built, so the tail is laid out once.
    d->build(same);
    return int(same);
}

void ChatMarkdownDocument::Private::build(std::size_t from)
{
    cursor = QTextCursor(doc.get());
    // One edit for the whole message: the document settles its frames once, not per insertion.
    cursor.beginEditBlock();
    if (from < checkpoints.size()) {
        restore(checkpoints[from]);
        checkpoints.resize(from);
    } else {
        // Every block built so far stays: the new ones follow them.
        from = checkpoints.size();
        cursor.movePosition(QTextCursor::End);
    }
    const int rebuiltFrom = cursor.position();
    if (parsed) {
        Context ctx;
        ctx.color = style.textBody;
        ctx.lineSpacing = Style::paragraphLineSpacingEm * em();
        const auto& children = parsed->root.children;
        for (std::size_t i = from; i < children.size(); ++i) {
            checkpoints.push_back(Checkpoint { cursor.position(), objects.size(),
                codeObjects.size(), markers.size(), quotes.size(), tables.size(), firstBlock,
                reuseBlock, EmojiTextObject::keptAsText(doc.get()) });
            buildBlock(children[i], ctx);
        }
    }
    collapseTrailingBlock();
    // Fonts for the scripts Qt would search every font for, by whole paragraphs: a styled run
    // goes in alone, but Qt shapes what starts the next run (a space, a comma) as its letters.
    ScriptFontCover::cover(doc.get(), rebuiltFrom);
    const Block* above = parsed ? parsed->above.get() : nullptr;
    if (style.continuesAbove || above) {
        // The layout leaves out the top margin of a document's first block: the frame's margin
        // stands in for it. Under blocks drawn above it, the first block stands as far from them
        // as the larger of its top margin and their last block's bottom margin (the layout's
        // rule between two blocks), or right under a table that ends them.
        qreal top = doc->begin().blockFormat().topMargin();
        if (above) {
            const auto [bottom, afterTable] = endOf(*above);
            top = afterTable ? 0 : std::max(top, bottom);
        }
        QTextFrameFormat frame = doc->rootFrame()->frameFormat();
        if (frame.topMargin() != top) {
            frame.setTopMargin(top);
            doc->rootFrame()->setFrameFormat(frame);
        }
    }
    cursor.endEditBlock();
    cursor = QTextCursor();
}

void ChatMarkdownDocument::Private::restore(const Checkpoint& checkpoint)
{
    cursor.setPosition(checkpoint.position);
    // Removing from the start of an empty block (an empty heading) to the end gives that block
    // the formats of the last block removed; the block stays as it was built.
    const QTextBlockFormat keptFormat = cursor.blockFormat();
    const QTextCharFormat keptCharFormat = cursor.blockCharFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    objects.resize(checkpoint.objects);
    codeObjects.resize(checkpoint.codeObjects);
    markers.resize(checkpoint.markers);
    quotes.resize(checkpoint.quotes);
    tables.resize(checkpoint.tables);
    tableSpans.resize(checkpoint.tables);
    for (auto it = markerByBlock.begin(); it != markerByBlock.end();)
        it = std::size_t(*it) >= checkpoint.markers ? markerByBlock.erase(it) : std::next(it);
    firstBlock = checkpoint.firstBlock;
    reuseBlock = checkpoint.reuseBlock;
    EmojiTextObject::setKeptAsText(doc.get(), checkpoint.emojiKeptAsText);
    if (reuseBlock) {
        // The block the next one reuses may carry the formats of what stood there before (a
        // paragraph that became a table, the flattened trailing block): a fresh start has none.
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
    } else {
        cursor.setBlockFormat(keptFormat);
        cursor.setBlockCharFormat(keptCharFormat);
    }
}

std::pair<qreal, bool> ChatMarkdownDocument::Private::endOf(const Block& above) const
{
    // Built alone, without a layout: only the formats the builder gives count.
    Private scratch;
    scratch.style = style;
    scratch.doc = std::make_unique<QTextDocument>();
    scratch.doc->setUndoRedoEnabled(false);
    scratch.firstBlock = false;
    scratch.cursor = QTextCursor(scratch.doc.get());
    Context ctx;
    ctx.color = style.textBody;
    ctx.lineSpacing = Style::paragraphLineSpacingEm * em();
    scratch.buildBlock(above, ctx);
    if (scratch.reuseBlock)
        return { 0, !scratch.tables.empty() };
    return { scratch.cursor.blockFormat().bottomMargin(), false };
}

void ChatMarkdownDocument::Private::collapseTrailingBlock()
{
    if (!reuseBlock || firstBlock)
        return;
    // The empty block a table leaves behind it takes no room.
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(format);
}

void ChatMarkdownDocument::Private::newBlock(
    QTextBlockFormat format, const QTextCharFormat& charFormat, qreal ownTop)
{
    qreal top = firstBlock ? 0 : ownTop;
    if (pendingTop) {
        top = *pendingTop;
        pendingTop.reset();
    }
    format.setTopMargin(top);
    if (reuseBlock) {
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(charFormat);
        cursor.setCharFormat(charFormat);
        reuseBlock = false;
    } else {
        cursor.insertBlock(format, charFormat);
    }
    firstBlock = false;
    blockStarted(cursor.block().blockNumber());
}

// The first block made inside open quotes starts their bars; a pending list marker stands on it.
void ChatMarkdownDocument::Private::blockStarted(int number)
{
    for (const int q : openQuotes)
        if (quotes[std::size_t(q)].firstBlock < 0)
            quotes[std::size_t(q)].firstBlock = number;
    if (pendingMarker) {
        pendingMarker->blockNumber = number;
        markerByBlock.insert(number, int(markers.size()));
        markers.push_back(*pendingMarker);
        pendingMarker.reset();
    }
}

void ChatMarkdownDocument::Private::buildBlocks(
    const std::vector<Block>& blocks, const Context& ctx)
{
    for (const Block& block : blocks)
        buildBlock(block, ctx);
}

void ChatMarkdownDocument::Private::buildBlock(const Block& block, const Context& ctx)
{
    {
        switch (block.kind) {
        case Block::Kind::Paragraph:
            buildParagraph(block, ctx, Style::paragraphSpaceAboveEm * em());
            break;
        case Block::Kind::Heading:
            buildHeading(block, ctx);
            break;
        case Block::Kind::BulletList:
        case Block::Kind::OrderedList:
            buildList(block, ctx);
            break;
        case Block::Kind::Quote:
            buildQuote(block, ctx);
            break;
        case Block::Kind::CodeBlock:
            buildCode(block, ctx);
            break;
        case Block::Kind::ThematicBreak:
            buildRule(ctx);
            break;
        case Block::Kind::Table:
            buildTable(block, ctx);
            break;
        case Block::Kind::Document:
        case Block::Kind::ListItem:
        case Block::Kind::TableRow:
        case Block::Kind::TableCell:
            buildBlocks(block.children, ctx);
            break;
        }
    }
}

void ChatMarkdownDocument::Private::buildParagraph(
    const Block& block, const Context& ctx, qreal ownTop)
{
    QTextBlockFormat format;
    format.setLeftMargin(ctx.indent);
    const QTextCharFormat& charFormat = baseFormat(em(), QFont::Normal, ctx.color);
    if (block.continued || block.continues) {
        // A part of a paragraph too long to lay out as one, cut between pieces of a long text:
        // its plain text, as the whole paragraph shows, run on from the part above and into the
        // part below (the space under the paragraph's last line stands under its last part).
        if (!block.continues)
            format.setLineHeight(ctx.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        newBlock(format, charFormat, block.continued ? 0 : ownTop);
        insertCode(cursor, VorixMarkdown::plainText(block.spans, 0, block.spans.size()), QString(),
            charFormat, &block);
        return;
    }
    format.setLineHeight(ctx.lineSpacing, QTextBlockFormat::LineDistanceHeight);

    // A formula between double dollar signs gets a centred line of its own, also when text
    // stands around it; the text before and after stays in paragraphs of their own.
    const auto& spans = block.spans;
    std::size_t from = 0;
    bool any = false;
    for (std::size_t i = 0; i <= spans.size(); ++i) {
        const bool display = i < spans.size() && spans[i].kind == Span::Kind::DisplayMath;
        if (i < spans.size() && !display)
            continue;
        bool hasText = false;
        for (std::size_t k = from; k < i; ++k)
            if (spans[k].kind != Span::Kind::Text || hasVisibleText(spans[k].text))
                hasText = true;
        if (hasText || (!any && !display)) {
            newBlock(format, charFormat, any ? ownTop / 2 : ownTop);
            insertSpans(cursor, spans, from, i, charFormat, em());
            any = true;
        }
        if (display) {
            QTextBlockFormat centred = format;
            centred.setAlignment(Qt::AlignHCenter);
            centred.setLineHeight(0, QTextBlockFormat::SingleHeight);
            centred.setBottomMargin(Style::displayMathSpace);
            newBlock(centred, charFormat, Style::displayMathSpace);
            MarkdownEmbeddedObject object;
            object.kind = MarkdownEmbeddedObject::Kind::Math;
            object.display = true;
            object.source = spans[i].text;
            insertObject(cursor, std::move(object), charFormat, QTextCharFormat::AlignNormal);
            any = true;
        }
        from = i + 1;
    }
}

void ChatMarkdownDocument::Private::buildHeading(const Block& block, const Context& ctx)
{
    const Style::HeadingMetrics metrics = Style::heading(block.level);
    QTextBlockFormat format;
    format.setLeftMargin(ctx.indent);
    format.setBottomMargin(metrics.spaceBelowEm * em());
    format.setLineHeight(metrics.lineSpacingEm * em(), QTextBlockFormat::LineDistanceHeight);
    format.setHeadingLevel(std::clamp(block.level, 1, 6));
    const QTextCharFormat& charFormat
        = baseFormat(em() * metrics.fontScale, QFont::DemiBold, style.text);
    newBlock(format, charFormat, metrics.spaceAboveEm * em());
    insertSpans(cursor, block.spans, 0, block.spans.size(), charFormat, em() * metrics.fontScale);
}

void ChatMarkdownDocument::Private::buildList(const Block& block, const Context& ctx)
{
    const bool ordered = block.kind == Block::Kind::OrderedList;
    int number = ordered ? block.level : 0;
    bool firstItem = true;
    for (const Block& item : block.children) {
        Context inner = ctx;
        inner.indent += Style::listMarkerWidthEm * em() + Style::listMarkerGap;
        inner.listDepth = ctx.listDepth + 1;
        if (item.continued) {
            // The rest of an item whose marker and first blocks stand above, in the piece of a
            // long text before this one: its blocks go on from those.
            ++number;
            firstItem = false;
            buildBlocks(item.children, inner);
            continue;
        }
        ListMarker marker;
        marker.kind = item.task != 0 ? ListMarker::Kind::Task
            : ordered                ? ListMarker::Kind::Number
                                     : ListMarker::Kind::Bullet;
        marker.done = item.task == 'x';
        marker.level = inner.listDepth;
        marker.number = number++;
        marker.boxLeft = ctx.indent;
        pendingMarker = marker;
        const qreal looseGap = Style::paragraphSpaceAboveEm * em();
        // The first item of a list whose first items stand above (in the piece of a long text
        // before this one) is spaced as the list spaces its items.
        if (firstItem && !block.continued)
            pendingTop
                = firstBlock ? 0 : (ctx.listDepth > 0 ? Style::listItemSpaceAbove : looseGap);
        else
            pendingTop = block.tight ? Style::listItemSpaceAbove : looseGap;
        firstItem = false;
        if (item.children.empty()) {
            Block empty;
            empty.kind = Block::Kind::Paragraph;
            buildParagraph(empty, inner, 0);
        } else {
            buildBlocks(item.children, inner);
        }
        pendingMarker.reset();
        pendingTop.reset();
    }
}

void ChatMarkdownDocument::Private::buildQuote(const Block& block, const Context& ctx)
{
    const qreal pad = Style::quotePaddingEm * em();
    const qreal space = Style::quoteSpaceEm * em();
    Context inner = ctx;
    inner.indent += Style::quoteBarWidth + pad;
    inner.color = style.textMuted;
    inner.lineSpacing = Style::quoteLineSpacingEm * em();
    const int index = int(quotes.size());
    quotes.push_back(QuoteRange { -1, -1, ctx.indent, block.continued, block.continues });
    openQuotes.push_back(index);
    // A quote's top and end may stand in other pieces of a long text, with their space.
    if (!block.continued) {
        if (!pendingTop)
            pendingTop = (firstBlock ? 0 : space) + pad;
        else
            pendingTop = *pendingTop + pad;
    }
    buildBlocks(block.children, inner);
    openQuotes.pop_back();
    pendingTop.reset();
    if (quotes[std::size_t(index)].firstBlock < 0) {
        quotes.pop_back();
        return;
    }
    quotes[std::size_t(index)].lastBlock = cursor.block().blockNumber();
    if (block.continues)
        return;
    QTextBlockFormat last = cursor.blockFormat();
    last.setBottomMargin(last.bottomMargin() + pad + space);
    cursor.setBlockFormat(last);
}

void ChatMarkdownDocument::Private::insertObject(QTextCursor& at, MarkdownEmbeddedObject object,
    QTextCharFormat format, QTextCharFormat::VerticalAlignment alignment)
{
    if (object.kind == MarkdownEmbeddedObject::Kind::Math) {
        const qreal size = format.font().pixelSize() > 0 ? format.font().pixelSize()
                                                         : format.font().pointSizeF() / 0.75;
        object.formula = VorixMath::MathFormula::typeset(object.source, object.display, size);
        if (!object.formula) {
            // A formula that is not typeset (unknown, too long or too deep) shows its source as
            // text, which wraps like the words around it; past the paragraph bound, as plain
            // text in a block of its own.
            if (object.source.size() > maxParagraphText) {
                insertCode(at, formulaText(object.source, object.display), QString(), format);
                return;
            }
            QTextCharFormat source = format;
            source.setFont(style.monospaced(std::max<qreal>(size * Style::inlineCodeScale, 11)));
            source.setForeground(style.text);
            source.setProperty(sourceFormulaStart, at.position());
            source.setProperty(sourceFormulaDisplay, object.display);
            at.insertText(inlineText(object.source), source);
            return;
        }
        object.font = format.font();
    }
    format.setObjectType(MarkdownTextObjects::objectType);
    format.setVerticalAlignment(alignment);
    // A formula in a link's text is part of the link: it opens it and is reached with it. Code
    // and rules never stand in a link.
    if (object.kind != MarkdownEmbeddedObject::Kind::Math) {
        format.setAnchor(false);
        format.setAnchorHref(QString());
    }
    at.insertText(QString(QChar::ObjectReplacementCharacter), format);
    object.position = at.position() - 1;
    objects.push_back(std::move(object));
}

void ChatMarkdownDocument::Private::insertSpans(QTextCursor& at, const std::vector<Span>& spans,
    std::size_t from, std::size_t to, const QTextCharFormat& base, qreal fontSize)
{
    if (VorixMarkdown::shownAsWritten(spans, from, to)) {
        insertCode(at, VorixMarkdown::plainText(spans, from, to), QString(), base);
        return;
    }
    for (std::size_t i = from; i < to && i < spans.size(); ++i) {
        const Span& span = spans[i];
        QTextCharFormat format = runFormat(base, span.flags, fontSize);
        // Only web and mail links are links; any other scheme stays plain text.
        if (!span.link.isEmpty() && VorixMarkdown::isOpenableLink(span.link)) {
            format.setAnchor(true);
            format.setAnchorHref(span.link);
            format.setForeground(style.accent);
        }
        switch (span.kind) {
        case Span::Kind::Text:
            // Emoji go in as objects drawn from a cache: shaped as text, each would be decoded
            // again at every layout and paint.
            EmojiTextObject::insertText(at,
                span.flags & VorixMarkdown::Code ? inlineCode(span.text) : inlineText(span.text),
                format);
            break;
        case Span::Kind::LineBreak:
            at.insertText(QString(QChar::LineSeparator), format);
            break;
        case Span::Kind::InlineMath:
        case Span::Kind::DisplayMath: {
            MarkdownEmbeddedObject object;
            object.kind = MarkdownEmbeddedObject::Kind::Math;
            object.source = span.text;
            QTextCharFormat mathFormat = base;
            if (!span.link.isEmpty() && VorixMarkdown::isOpenableLink(span.link)) {
                mathFormat.setAnchor(true);
                mathFormat.setAnchorHref(span.link);
                mathFormat.setForeground(style.accent);
            }
            insertObject(at, std::move(object), mathFormat, QTextCharFormat::AlignMiddle);
            break;
        }
        }
    }
}

const QTextCharFormat& ChatMarkdownDocument::Private::baseFormat(
    qreal size, QFont::Weight weight, const QColor& color)
{
    const int size64 = qRound(size * 64);
    const QRgb rgba = color.isValid() ? color.rgba() : 0;
    for (const BaseFormat& known : baseFormats)
        if (known.size == size64 && known.weight == weight && known.colored == color.isValid()
            && known.color == rgba)
            return known.format;
    BaseFormat made { size64, weight, rgba, color.isValid(), {} };
    made.format.setFont(style.font(size, weight));
    if (color.isValid())
        made.format.setForeground(color);
    baseFormats.push_back(std::move(made));
    return baseFormats.back().format;
}

const QTextCharFormat& ChatMarkdownDocument::Private::runFormat(
    const QTextCharFormat& base, int flags, qreal fontSize)
{
    flags &= VorixMarkdown::StronglyEmphasized | VorixMarkdown::Emphasized
        | VorixMarkdown::Strikethrough | VorixMarkdown::Code;
    // Bases come from baseFormat(), so most comparisons end at the shared data.
    for (const RunFormat& known : runFormats)
        if (known.flags == flags && known.fontSize == fontSize && known.base == base)
            return known.format;
    QTextCharFormat format = base;
    QFont font = base.font();
    if (flags & VorixMarkdown::StronglyEmphasized)
        font.setWeight(QFont::DemiBold);
    if (flags & VorixMarkdown::Emphasized)
        font.setItalic(true);
    if (flags & VorixMarkdown::Strikethrough)
        font.setStrikeOut(true);
    if (flags & VorixMarkdown::Code) {
        const bool strike = font.strikeOut();
        const bool italic = font.italic();
        font = style.monospaced(fontSize * Style::inlineCodeScale, font.weight());
        font.setStrikeOut(strike);
        font.setItalic(italic);
        format.setForeground(style.inlineCodeForeground);
        format.setBackground(style.surfaceMuted);
    }
    format.setFont(font);
    runFormats.push_back({ base, flags, fontSize, format });
    return runFormats.back().format;
}

void ChatMarkdownDocument::Private::buildCode(const Block& block, const Context& ctx)
{
    QTextBlockFormat format;
    format.setLeftMargin(ctx.indent);
    const QTextCharFormat& charFormat = baseFormat(em());
    // The rest of a code block cut between pieces of a long text goes on right under its part
    // above.
    newBlock(format, charFormat, block.continued ? 0 : Style::codeSpaceAboveEm * em());
    insertCode(cursor, block.code, block.language, charFormat, &block);
}

void ChatMarkdownDocument::Private::insertCode(QTextCursor& at, const QString& code,
    const QString& language, const QTextCharFormat& format, const Block* part)
{
    MarkdownEmbeddedObject object;
    object.kind = MarkdownEmbeddedObject::Kind::Code;
    object.source = code;
    object.language = language;
    if (part) {
        object.openTop = part->continued;
        object.openBottom = part->continues;
    }
    // Counted by searching, which reads a block of characters at a time (Qt's count reads one).
    object.lineCount = 1;
    for (qsizetype at = code.indexOf(u'\n'); at >= 0; at = code.indexOf(u'\n', at + 1))
        ++object.lineCount;
    object.codeIndex = int(codeObjects.size());
    codeObjects.push_back(int(objects.size()));
    insertObject(at, std::move(object), format, QTextCharFormat::AlignNormal);
}

void ChatMarkdownDocument::Private::buildRule(const Context& ctx)
{
    QTextBlockFormat format;
    format.setLeftMargin(ctx.indent);
    format.setBottomMargin(Style::ruleSpaceEm * em());
    const QTextCharFormat& charFormat = baseFormat(em());
    newBlock(format, charFormat, Style::ruleSpaceEm * em());
    MarkdownEmbeddedObject object;
    object.kind = MarkdownEmbeddedObject::Kind::Rule;
    insertObject(cursor, std::move(object), charFormat, QTextCharFormat::AlignNormal);
}

void ChatMarkdownDocument::Private::buildTable(const Block& block, const Context& ctx)
{
    // A part of a table cut between the pieces of a long text that goes on from the piece above
    // holds the table's header row first: not shown again, it names the part's columns.
    if (block.continued && !block.children.empty() && block.children.front().header) {
        Block rows = block;
        QStringList names;
        for (const Block& cell : rows.children.front().children)
            names.append(VorixMarkdown::plainText(cell.spans, 0, cell.spans.size()).simplified());
        rows.children.erase(rows.children.begin());
        columnNames = std::move(names);
        buildTable(rows, ctx);
        columnNames.clear();
        return;
    }
    // Rows of a table kept as text, in a part of it of their own: they run on under the table in
    // the piece above.
    if (block.children.empty()) {
        if (!block.rest.isEmpty())
            buildTableText(block, 0, ctx);
        return;
    }
    int columns = 0;
    for (const Block& row : block.children)
        columns = std::max(columns, int(row.children.size()));
    // The rows within the bounds, the header first.
    int rows = 0;
    if (columns <= maxTableColumns) {
        const int byCells = maxTableCells / std::max(columns, 1);
        const int most
            = std::min({ int(block.children.size()), VorixMarkdown::maxTableRows, byCells });
        while (rows < most
            && std::all_of(block.children[std::size_t(rows)].children.begin(),
                block.children[std::size_t(rows)].children.end(), [](const Block& cell) {
                    return VorixMarkdown::plainLength(cell.spans, 0, cell.spans.size())
                        <= maxTableCellText;
                }))
            ++rows;
    }
    if (columns == 0)
        return;
    if (rows == 0) {
        buildTableText(block, 0, ctx);
        return;
    }

    // A table cut between the pieces of a long text between its rows: a part that goes on from
    // the piece above starts at the piece's top, and one going on below ends at its bottom, its
    // frame open there.
    const bool openTop = block.continued;
    const bool openBottom
        = block.continues && block.rest.isEmpty() && rows == int(block.children.size());
    // The table goes where the cursor's block is; that block is made empty and flat first.
    QTextBlockFormat flat;
    flat.setLineHeight(0, QTextBlockFormat::FixedHeight);
    qreal top = firstBlock || openTop ? 0 : Style::tableSpaceEm * em();
    if (pendingTop) {
        top = openTop ? 0 : *pendingTop;
        pendingTop.reset();
    }
    if (reuseBlock)
        cursor.setBlockFormat(flat);
    else
        cursor.insertBlock(flat);
    firstBlock = false;
    reuseBlock = false;

    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(1);
    format.setCellPadding(0);
    format.setMargin(0);
    // Room for the rounded frame the table stands in, its padding included.
    format.setTopMargin(openTop ? 0 : top + Style::tablePadding);
    format.setBottomMargin(openBottom ? 0 : Style::tableSpaceEm * em() + Style::tablePadding);
    format.setLeftMargin(ctx.indent + Style::tablePadding);
    format.setRightMargin(Style::tablePadding);
    format.setPadding(0);
    // The table's own colour shows through the one-pixel gaps between the cells: the grid.
    format.setBackground(style.borderSubtle);
    const bool hasHeader = !block.children.empty() && block.children.front().header;
    format.setHeaderRowCount(hasHeader ? 1 : 0);
    QTextTable* table = cursor.insertTable(rows, columns, format);
    tables.push_back(table);
    blockStarted(table->cellAt(0, 0).firstCursorPosition().block().blockNumber());

    // Formats made once per table: a table has thousands of cells but a handful of formats.
    QTextTableCellFormat cellFormats[2];
    for (int shaded = 0; shaded < 2; ++shaded) {
        QTextTableCellFormat& cellFormat = cellFormats[shaded];
        cellFormat.setTopPadding(Style::tableCellPaddingV);
        cellFormat.setBottomPadding(Style::tableCellPaddingV);
        cellFormat.setLeftPadding(Style::tableCellPaddingH);
        cellFormat.setRightPadding(Style::tableCellPaddingH);
        cellFormat.setBackground(shaded ? style.surfaceMuted : style.canvas);
    }
    QTextBlockFormat blockFormats[3];
    const Qt::Alignment alignments[3] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight };
    for (int i = 0; i < 3; ++i) {
        blockFormats[i].setLineHeight(
            Style::tableLineSpacingEm * em(), QTextBlockFormat::LineDistanceHeight);
        blockFormats[i].setAlignment(alignments[i]);
    }
    // A table lays each cell out several times (for the widths its column may take, then at
    // its own): an emoji kept as text there would have its bitmap decoded at each. Its emoji all
    // go in as objects, and the count of the text around it goes on after it.
    const int keptBefore = EmojiTextObject::keptAsText(doc.get());
    EmojiTextObject::setKeptAsText(doc.get(), EmojiTextObject::mostKeptAsText);
    for (int r = 0; r < rows; ++r) {
        const Block& row = block.children[std::size_t(r)];
        const bool header = row.header;
        // Row 0 is the header; every second body row after the first is shaded. The rows of a
        // part that goes on from above count from its first row's place in the table.
        const int rowIndex = block.continued ? block.level + r : hasHeader ? r : r + 1;
        const bool shaded = rowIndex >= 2 && rowIndex % 2 == 0;
        const QTextCharFormat& charFormat = baseFormat(
            em(), header ? QFont::DemiBold : QFont::Normal, header ? style.text : style.textBody);
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            cell.setFormat(cellFormats[shaded ? 1 : 0]);
            if (c >= int(row.children.size()))
                continue;
            const Block& content = row.children[std::size_t(c)];
            QTextCursor at = cell.firstCursorPosition();
            // The cell's own format lives on the character before its first block, so only the
            // block format is set here; the runs carry their character formats.
            at.setBlockFormat(blockFormats[content.alignment == Block::Alignment::Center ? 1
                    : content.alignment == Block::Alignment::Right                       ? 2
                                                                                         : 0]);
            insertSpans(at, content.spans, 0, content.spans.size(), charFormat, em());
        }
    }
    EmojiTextObject::setKeptAsText(doc.get(), keptBefore);
    // Measured and laid out now, in the fonts the cells' scripts take.
    ScriptFontCover::cover(doc.get(), table->firstPosition());
    tableSpans.push_back({ naturalWidth(table), 0, openTop, openBottom, columnNames });
    // Within the build's edit: the table is laid out once, at its width.
    sizeTable(tables.size() - 1);
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    reuseBlock = true;

    if (int(block.children.size()) > rows || !block.rest.isEmpty())
        buildTableText(block, std::size_t(rows), ctx);
}

void ChatMarkdownDocument::Private::buildTableText(
    const Block& block, std::size_t from, const Context& ctx)
{
    // One line a row, its cells between bars, then the rows the parser kept as such lines.
    Block rest;
    rest.kind = Block::Kind::CodeBlock;
    rest.continued = block.continued;
    rest.continues = block.continues;
    for (std::size_t r = from; r < block.children.size(); ++r) {
        if (!rest.code.isEmpty())
            rest.code += QLatin1Char('\n');
        rest.code += VorixMarkdown::tableRowLine(block.children[r]);
    }
    if (!block.rest.isEmpty()) {
        if (!rest.code.isEmpty())
            rest.code += QLatin1Char('\n');
        rest.code += block.rest;
    }
    buildCode(rest, ctx);
}

namespace {

// The width of runs of one font, without shaping: what a table's columns want is measured for
// thousands of cells. ASCII is measured a character at a time (kerning left out), anything else
// as a whole.
struct RunWidths
{
    explicit RunWidths(const QFont& font)
        : metrics(font)
    {
        advances.fill(-1);
    }

    qreal of(const QString& text)
    {
        qreal width = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= advances.size())
                return metrics.horizontalAdvance(text);
            if (advances[u] < 0)
                advances[u] = metrics.horizontalAdvance(c);
            width += advances[u];
        }
        return width;
    }

    QFontMetricsF metrics;
    std::array<qreal, 128> advances;
};

} // namespace

qreal ChatMarkdownDocument::Private::naturalWidth(QTextTable* table)
{
    // Measured from the runs' fonts, without a layout: the widest cell of each column. The
    // metrics are made once for each font the cells use (each emoji has a format of its own, in
    // the font of the text around it), and an emoji counts as wide as it is drawn.
    QHash<QFont, RunWidths> metrics;
    const QTextDocument* document = table->document();
    qreal total = 0;
    const QTextTableFormat format = table->format();
    for (int c = 0; c < table->columns(); ++c) {
        qreal widest = 0;
        for (int r = 0; r < table->rows(); ++r) {
            const QTextTableCell cell = table->cellAt(r, c);
            qreal width = 0;
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                const QTextBlock block = it.currentBlock();
                qreal line = 0;
                for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                    const QTextCharFormat charFormat
                        = document->allFormats()
                              .at(fragment.fragment().charFormatIndex())
                              .toCharFormat();
                    if (charFormat.objectType() == EmojiTextObject::objectType) {
                        line += EmojiTextObject::advanceOf(charFormat)
                            * fragment.fragment().length();
                        continue;
                    }
                    const QFont font = charFormat.font();
                    auto known = metrics.find(font);
                    if (known == metrics.end())
                        known = metrics.insert(font, RunWidths(font));
                    line += known->of(fragment.fragment().text());
                }
                width = std::max(width, line);
            }
            widest = std::max(widest, width);
        }
        total += std::ceil(widest) + 2 * Style::tableCellPaddingH + 2;
    }
    return total + (table->columns() + 1) * format.cellSpacing();
}

void ChatMarkdownDocument::Private::sizeTable(std::size_t index)
{
    if (width <= 0)
        return;
    QTextTable* table = tables[index];
    QTextTableFormat format = table->format();
    const qreal visible = width - format.leftMargin() - format.rightMargin();
    const qreal natural = tableSpans[index].natural;
    // A table that fits keeps its own width; a wider one gets up to 1.5 times the room and
    // scrolls sideways, its cells wrapping beyond that. Its columns keep a few characters'
    // width all the same: a cell's lines, which its layout costs by, grow as its column narrows.
    const qreal narrowest = table->columns() * minColumnWidthEm * em();
    const QTextLength wanted = natural <= visible
        ? QTextLength()
        : QTextLength(QTextLength::FixedLength,
            std::floor(std::min(natural, std::max(1.5 * visible, narrowest))));
    if (format.width() != wanted) {
        format.setWidth(wanted);
        table->setFormat(format);
    }
}

void ChatMarkdownDocument::Private::sizeTables()
{
    for (std::size_t i = 0; i < tables.size(); ++i)
        sizeTable(i);
}

QRectF ChatMarkdownDocument::Private::tableGrid(std::size_t index) const
{
    // The cells of the first and last rows span the grid; the frame's own rectangle counts its
    // margins in on some sides and not on others.
    QTextTable* table = tables[index];
    QAbstractTextDocumentLayout* layout = this->layout();
    QRectF cells;
    for (const int row : { 0, table->rows() - 1 })
        for (int column = 0; column < table->columns(); ++column)
            cells = cells.united(layout->blockBoundingRect(
                table->cellAt(row, column).firstCursorPosition().block()));
    const qreal spacing = table->format().cellSpacing();
    return cells.adjusted(-Style::tableCellPaddingH - spacing, -Style::tableCellPaddingV - spacing,
        Style::tableCellPaddingH + spacing, Style::tableCellPaddingV + spacing);
}

QRectF ChatMarkdownDocument::Private::tableBox(std::size_t index) const
{
    const qreal pad = Style::tablePadding;
    // An open edge lies past the document's, with its corners: the frame runs on into the next
    // piece's.
    const qreal beyond = Style::frameRadius + 1;
    const TableSpan& span = tableSpans[index];
    QRectF box = tableGrid(index).adjusted(
        -pad, span.openTop ? -beyond : -pad, pad, span.openBottom ? beyond : pad);
    if (width > 0 && box.right() > width)
        box.setRight(width);
    return box;
}

qreal ChatMarkdownDocument::Private::tableMaxScroll(std::size_t index) const
{
    if (width <= 0)
        return 0;
    return std::max<qreal>(0, tableGrid(index).right() + Style::tablePadding - width);
}

QPointF ChatMarkdownDocument::Private::documentPoint(QPointF point) const
{
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tableSpans[i].scroll > 0 && tableBox(i).contains(point))
            return point + QPointF(tableSpans[i].scroll, 0);
    return point;
}

void ChatMarkdownDocument::setWidth(qreal width)
{
    width = std::max<qreal>(width, 1);
    if (qFuzzyCompare(width, d->width))
        return;
    d->width = width;
    // A table given a new width is laid out again at once, at the old text width, and then with
    // everything else at the new one: while the page size is null, nothing is laid out. Before
    // the layout is made, the page size only notes the width, which the first layout then uses.
    d->doc->setPageSize(QSizeF(0, 0));
    // The layout is made (its object handler registered) while nothing is laid out: made after
    // the width, the text would be laid out once without it and once more with it.
    d->layout();
    d->sizeTables();
    d->doc->setTextWidth(width);
    for (std::size_t i = 0; i < d->tables.size(); ++i)
        d->tableSpans[i].scroll = std::min(d->tableSpans[i].scroll, d->tableMaxScroll(i));
}

qreal ChatMarkdownDocument::width() const { return d->width; }

qreal ChatMarkdownDocument::height() const
{
    return std::ceil(d->layout()->documentSize().height());
}

QRectF ChatMarkdownDocument::Private::blockRect(int blockNumber) const
{
    const QTextBlock block = doc->findBlockByNumber(blockNumber);
    if (!block.isValid() || !block.layout())
        return {};
    return layout()->blockBoundingRect(block);
}

QAbstractTextDocumentLayout* ChatMarkdownDocument::Private::layout() const
{
    if (!objectsHandler) {
        // A layout lays out at once the text it is made for, unless the page size is null. Made
        // before the width is known, it would lay the start of the text out unwrapped (and its
        // objects unsized, with no handler yet) only to do it again when the width is set.
        const QSizeF pageSize = doc->pageSize();
        doc->setPageSize(QSizeF(0, 0));
        objectsHandler = new MarkdownTextObjects(&objects, &style, doc.get());
        doc->documentLayout()->registerHandler(MarkdownTextObjects::objectType, objectsHandler);
        EmojiTextObject::install(doc.get());
        doc->setPageSize(pageSize);
    }
    return doc->documentLayout();
}

QRectF ChatMarkdownDocument::Private::objectRect(const MarkdownEmbeddedObject& object) const
{
    const QTextBlock block = doc->findBlock(object.position);
    if (!block.layout())
        return {};
    // The block's bounds first: they lay the document out as far as the block.
    const QPointF origin = layout()->blockBoundingRect(block).topLeft();
    const int relative = object.position - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(relative);
    if (!line.isValid())
        return {};
    const qreal x = origin.x() + line.cursorToX(relative);
    const qreal y = origin.y() + line.y() + line.ascent() - object.size.height()
        + (object.display || object.kind != MarkdownEmbeddedObject::Kind::Math ? 0
                                                                               : line.descent());
    return QRectF(QPointF(x, y), object.size);
}

void ChatMarkdownDocument::draw(QPainter* painter, const QRectF& clip, const DrawState& state) const
{
    const Style& style = d->style;
    QAbstractTextDocumentLayout* layout = d->layout();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Quote bars run along the whole quote, its padding included.
    const qreal pad = Style::quotePaddingEm * style.bodySize;
    for (const QuoteRange& quote : d->quotes) {
        const qreal top = quote.openTop ? 0 : d->blockRect(quote.firstBlock).top() - pad;
        const qreal bottom = quote.openBottom ? layout->documentSize().height()
                                              : d->blockRect(quote.lastBlock).bottom() + pad;
        const QRectF bar(quote.barLeft, top, Style::quoteBarWidth, bottom - top);
        if (bar.intersects(clip))
            painter->fillRect(bar, style.borderSubtle);
    }
    painter->restore();

    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, style.textBody);
    if (state.selectionStart >= 0 && state.selectionEnd >= 0
        && state.selectionStart != state.selectionEnd) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(d->doc.get());
        selection.cursor.setPosition(std::clamp(state.selectionStart, 0, endPosition()));
        selection.cursor.setPosition(
            std::clamp(state.selectionEnd, 0, endPosition()), QTextCursor::KeepAnchor);
        selection.format.setBackground(style.selection);
        context.selections.append(selection);
    }
    d->objectsHandler->state = &state;
    // Tables wider than the text scroll sideways: the text is drawn around their frames, and
    // each such table inside its frame, moved by its offset.
    QRegion around(clip.toAlignedRect());
    std::vector<std::size_t> scrolling;
    for (std::size_t i = 0; i < d->tables.size(); ++i) {
        if (d->tableMaxScroll(i) <= 0)
            continue;
        const QRectF box = d->tableBox(i);
        if (!box.intersects(clip))
            continue;
        around -= box.toAlignedRect();
        scrolling.push_back(i);
    }
    if (d->width > 0)
        around &= QRect(QPoint(int(std::floor(clip.left())), int(std::floor(clip.top()))),
            QPoint(int(std::ceil(d->width)), int(std::ceil(clip.bottom()))));
    painter->save();
    painter->setClipRegion(around, Qt::IntersectClip);
    layout->draw(painter, context);
    painter->restore();
    for (const std::size_t i : scrolling) {
        const QRectF inner = d->tableBox(i).adjusted(1, 1, -1, -1);
        const qreal scroll = d->tableSpans[i].scroll;
        painter->save();
        painter->setClipRect(inner.intersected(clip), Qt::IntersectClip);
        painter->translate(-scroll, 0);
        QAbstractTextDocumentLayout::PaintContext moved = context;
        moved.clip = inner.intersected(clip).translated(scroll, 0);
        layout->draw(painter, moved);
        painter->restore();
    }
    d->objectsHandler->state = nullptr;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < d->tables.size(); ++i) {
        const QRectF box = d->tableBox(i);
        if (!box.intersects(clip))
            continue;
        const qreal maxScroll = d->tableMaxScroll(i);
        if (maxScroll > 0) {
            // How far the table has been moved, as under a scrolling code block.
            const qreal contentWidth = box.width() + maxScroll;
            const qreal track = box.width() - 2 * Style::frameRadius;
            const qreal thumb = std::max<qreal>(24, track * box.width() / contentWidth);
            const qreal x = box.left() + Style::frameRadius
                + (track - thumb) * std::clamp(d->tableSpans[i].scroll / maxScroll, 0.0, 1.0);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x, box.bottom() - 5, thumb, 3), 1.5, 1.5);
            painter->fillPath(bar, style.borderSubtle.lighter(160));
        }
        painter->setPen(QPen(style.borderSubtle, 1));
        painter->setBrush(Qt::NoBrush);
        const bool open = d->tableSpans[i].openTop || d->tableSpans[i].openBottom;
        if (open) {
            painter->save();
            painter->setClipRect(
                QRectF(box.left() - 1, 0, box.width() + 2, height()), Qt::IntersectClip);
        }
        painter->drawRoundedRect(
            box.adjusted(0.5, 0.5, -0.5, -0.5), Style::frameRadius, Style::frameRadius);
        if (open)
            painter->restore();
    }
    painter->restore();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // List markers, right-aligned in their box on the item's first baseline.
    const QFont markerFont = style.font(style.bodySize);
    const QFontMetricsF metrics(markerFont);
    const qreal box = Style::listMarkerWidthEm * style.bodySize;
    painter->setFont(markerFont);
    for (const ListMarker& marker : d->markers) {
        const QTextBlock block = d->doc->findBlockByNumber(marker.blockNumber);
        if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
            continue;
        const QTextLine line = block.layout()->lineAt(0);
        const qreal baseline = d->blockRect(marker.blockNumber).top() + line.y() + line.ascent();
        const qreal right = marker.boxLeft + box;
        if (baseline + 8 < clip.top() || baseline - line.ascent() - 8 > clip.bottom())
            continue;
        switch (marker.kind) {
        case ListMarker::Kind::Number: {
            const QString text = QString::number(marker.number) + QLatin1Char('.');
            painter->setPen(style.textMuted);
            painter->drawText(QPointF(right - metrics.horizontalAdvance(text), baseline), text);
            break;
        }
        case ListMarker::Kind::Bullet: {
            const qreal size = std::round(Style::bulletScale * style.bodySize + 0.5);
            const QRectF dot(
                right - size - 1, baseline - metrics.xHeight() / 2 - size / 2, size, size);
            const int kind = (marker.level - 1) % 3;
            if (kind == 0) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(style.textMuted);
                painter->drawEllipse(dot);
            } else if (kind == 1) {
                painter->setPen(QPen(style.textMuted, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            } else {
                painter->setPen(Qt::NoPen);
                painter->setBrush(style.textMuted);
                painter->drawRect(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            break;
        }
        case ListMarker::Kind::Task: {
            const qreal size = 12;
            const QRectF check(
                right - size, baseline - metrics.xHeight() / 2 - size / 2, size, size);
            QPainterPath path;
            path.addRoundedRect(check.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            if (marker.done) {
                painter->fillPath(path, style.accent);
                QPainterPath tick;
                tick.moveTo(check.left() + 3, check.center().y());
                tick.lineTo(check.left() + 5.2, check.bottom() - 3.2);
                tick.lineTo(check.right() - 2.8, check.top() + 3.2);
                painter->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            } else {
                painter->setPen(QPen(style.textMuted, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(path);
            }
            break;
        }
        }
    }
    painter->restore();
}

void ChatMarkdownDocument::draw(QPainter* painter, const QRectF& clip) const
{
    draw(painter, clip, DrawState());
}

ChatMarkdownDocument::Hit ChatMarkdownDocument::hitTest(QPointF point) const
{
    Hit hit;
    for (std::size_t i = 0; i < d->codeObjects.size(); ++i) {
        const MarkdownEmbeddedObject& object = d->objects[std::size_t(d->codeObjects[i])];
        const QRectF rect = d->objectRect(object);
        if (!rect.contains(point))
            continue;
        hit.codeBlock = int(i);
        hit.position = object.position;
        hit.kind = !object.openTop
                && MarkdownTextObjects::copyButtonRect(d->style, rect.width())
                       .translated(rect.topLeft())
                       .contains(point)
            ? Hit::Kind::CopyButton
            : Hit::Kind::Code;
        return hit;
    }
    QAbstractTextDocumentLayout* layout = d->layout();
    point = d->documentPoint(point);
    const QString anchor = layout->anchorAt(point);
    hit.position = layout->hitTest(point, Qt::FuzzyHit);
    if (!anchor.isEmpty()) {
        hit.kind = Hit::Kind::Link;
        hit.link = anchor;
        return hit;
    }
    if (layout->hitTest(point, Qt::ExactHit) >= 0)
        hit.kind = Hit::Kind::Text;
    return hit;
}

int ChatMarkdownDocument::positionAt(QPointF point) const
{
    point = d->documentPoint(point);
    const int position = d->layout()->hitTest(point, Qt::FuzzyHit);
    if (position >= 0)
        return position;
    return point.y() < 0 ? 0 : endPosition();
}

int ChatMarkdownDocument::endPosition() const { return std::max(0, d->doc->characterCount() - 1); }

std::pair<int, int> ChatMarkdownDocument::wordAt(int position) const
{
    QTextCursor cursor(d->doc.get());
    cursor.setPosition(std::clamp(position, 0, endPosition()));
    cursor.select(QTextCursor::WordUnderCursor);
    return { cursor.selectionStart(), cursor.selectionEnd() };
}

std::pair<int, int> ChatMarkdownDocument::blockAt(int position) const
{
    const QTextBlock block = d->doc->findBlock(std::clamp(position, 0, endPosition()));
    return { block.position(), block.position() + std::max(0, block.length() - 1) };
}

QString ChatMarkdownDocument::plainText(int from, int to) const
{
    if (from > to)
        std::swap(from, to);
    from = std::clamp(from, 0, endPosition());
    to = std::clamp(to, 0, endPosition());
    QString out;
    bool firstBlock = true;
    for (QTextBlock block = d->doc->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        const int end = start + block.length() - 1;
        if (end < from)
            continue;
        if (!firstBlock)
            out += QLatin1Char('\n');
        firstBlock = false;
        const auto marker = d->markerByBlock.constFind(block.blockNumber());
        if (marker != d->markerByBlock.constEnd() && from <= start)
            out += markerText(d->markers[std::size_t(*marker)]);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fStart = std::max(fragment.position(), from);
            const int fEnd = std::min(fragment.position() + fragment.length(), to);
            if (fStart >= fEnd)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == MarkdownTextObjects::objectType) {
                // Objects that look alike share a format, so one fragment may hold several.
                for (int position = fStart; position < fEnd; ++position) {
                    const MarkdownEmbeddedObject* object
                        = MarkdownTextObjects::objectAt(d->objects, position);
                    if (!object)
                        continue;
                    switch (object->kind) {
                    case MarkdownEmbeddedObject::Kind::Math:
                        out += formulaText(object->source, object->display);
                        break;
                    case MarkdownEmbeddedObject::Kind::Code:
                        out += object->source;
                        break;
                    case MarkdownEmbeddedObject::Kind::Rule:
                        out += QStringLiteral("---");
                        break;
                    }
                }
                continue;
            }
            if (const QString emoji = EmojiTextObject::textOf(format); !emoji.isEmpty()) {
                out += emoji.repeated(fEnd - fStart);
                continue;
            }
            QString text = fragment.text().mid(fStart - fragment.position(), fEnd - fStart);
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            if (format.hasProperty(sourceFormulaStart)) {
                const QString dollars = format.boolProperty(sourceFormulaDisplay)
                    ? QStringLiteral("$$")
                    : QStringLiteral("$");
                if (fStart == fragment.position())
                    text.prepend(dollars);
                if (fEnd == fragment.position() + fragment.length())
                    text.append(dollars);
            }
            out += text;
        }
    }
    return out;
}

QString ChatMarkdownDocument::plainText() const { return plainText(0, endPosition()); }

QStringList ChatMarkdownDocument::columnNames(const QTextTable* table) const
{
    for (std::size_t i = 0; i < d->tables.size(); ++i)
        if (d->tables[i] == table)
            return d->tableSpans[i].columnNames;
    return {};
}

int ChatMarkdownDocument::codeBlockCount() const { return int(d->codeObjects.size()); }

QString ChatMarkdownDocument::codeBlockText(int index) const
{
    if (index < 0 || index >= codeBlockCount())
        return {};
    return d->objects[std::size_t(d->codeObjects[std::size_t(index)])].source;
}

bool ChatMarkdownDocument::codeBlockGoesOn(int index) const
{
    return index >= 0 && index < codeBlockCount()
        && d->objects[std::size_t(d->codeObjects[std::size_t(index)])].openBottom;
}

QString ChatMarkdownDocument::codeBlockLanguage(int index) const
{
    if (index < 0 || index >= codeBlockCount())
        return {};
    return d->objects[std::size_t(d->codeObjects[std::size_t(index)])].language;
}

QRectF ChatMarkdownDocument::codeBlockRect(int index) const
{
    if (index < 0 || index >= codeBlockCount())
        return {};
    return d->objectRect(d->objects[std::size_t(d->codeObjects[std::size_t(index)])]);
}

QRectF ChatMarkdownDocument::copyButtonRect(int index) const
{
    const QRectF rect = codeBlockRect(index);
    if (rect.isEmpty() || d->objects[std::size_t(d->codeObjects[std::size_t(index)])].openTop)
        return {};
    return MarkdownTextObjects::copyButtonRect(d->style, rect.width()).translated(rect.topLeft());
}

bool ChatMarkdownDocument::scrollCodeBlock(int index, qreal dx)
{
    if (index < 0 || index >= codeBlockCount())
        return false;
    MarkdownEmbeddedObject& object = d->objects[std::size_t(d->codeObjects[std::size_t(index)])];
    const qreal maxScroll = std::max<qreal>(
        0, MarkdownTextObjects::codeContentWidth(d->style, object) - object.size.width());
    const qreal scroll = std::clamp(object.scroll + dx, 0.0, maxScroll);
    if (qFuzzyCompare(scroll + 1, object.scroll + 1))
        return false;
    object.scroll = scroll;
    return true;
}

bool ChatMarkdownDocument::scrollSideways(QPointF point, qreal dx)
{
    for (int index = 0; index < codeBlockCount(); ++index)
        if (codeBlockRect(index).contains(point))
            return scrollCodeBlock(index, dx);
    for (std::size_t i = 0; i < d->tables.size(); ++i) {
        if (!d->tableBox(i).contains(point))
            continue;
        const qreal scroll
            = std::clamp<qreal>(d->tableSpans[i].scroll + dx, 0, d->tableMaxScroll(i));
        if (qFuzzyCompare(scroll + 1, d->tableSpans[i].scroll + 1))
            return false;
        d->tableSpans[i].scroll = scroll;
        return true;
    }
    return false;
}

namespace {

// The bar under a sideways-scrolling block spans the frame less its corners; its thumb shows the
// visible share, at least 24 wide. Dragging it across its free track moves the block end to end.
qreal sidewaysDragRatio(qreal frameWidth, qreal maxScroll)
{
    const qreal track = frameWidth - 2 * Style::frameRadius;
    const qreal thumb = std::max<qreal>(24, track * frameWidth / (frameWidth + maxScroll));
    return track - thumb > 0 ? maxScroll / (track - thumb) : 0;
}

constexpr qreal kSidewaysBarGrip = 10;

} // namespace

QList<QRectF> ChatMarkdownDocument::sidewaysScrollables() const
{
    QList<QRectF> out;
    for (int index = 0; index < codeBlockCount(); ++index) {
        const MarkdownEmbeddedObject& object
            = d->objects[std::size_t(d->codeObjects[std::size_t(index)])];
        if (MarkdownTextObjects::codeContentWidth(d->style, object) > object.size.width() + 1)
            out.append(codeBlockRect(index));
    }
    for (std::size_t i = 0; i < d->tables.size(); ++i)
        if (d->tableMaxScroll(i) > 0)
            out.append(d->tableBox(i));
    std::sort(
        out.begin(), out.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    return out;
}

qreal ChatMarkdownDocument::sidewaysBarRatio(QPointF point) const
{
    const auto onBar = [&point](const QRectF& rect) {
        return rect.contains(point) && point.y() >= rect.bottom() - kSidewaysBarGrip;
    };
    for (int index = 0; index < codeBlockCount(); ++index) {
        const QRectF rect = codeBlockRect(index);
        if (!onBar(rect))
            continue;
        const MarkdownEmbeddedObject& object
            = d->objects[std::size_t(d->codeObjects[std::size_t(index)])];
        const qreal maxScroll
            = MarkdownTextObjects::codeContentWidth(d->style, object) - object.size.width();
        return maxScroll > 1 ? sidewaysDragRatio(rect.width(), maxScroll) : 0;
    }
    for (std::size_t i = 0; i < d->tables.size(); ++i) {
        const QRectF box = d->tableBox(i);
        if (onBar(box))
            return d->tableMaxScroll(i) > 0 ? sidewaysDragRatio(box.width(), d->tableMaxScroll(i))
                                            : 0;
    }
    return 0;
}

int ChatMarkdownDocument::tableCount() const { return int(d->tables.size()); }

QRectF ChatMarkdownDocument::tableRect(int index) const
{
    if (index < 0 || index >= tableCount())
        return {};
    return d->tableBox(std::size_t(index));
}

qreal ChatMarkdownDocument::tableScroll(int index) const
{
    if (index < 0 || index >= tableCount())
        return 0;
    return d->tableSpans[std::size_t(index)].scroll;
}

qreal ChatMarkdownDocument::codeBlockScroll(int index) const
{
    if (index < 0 || index >= codeBlockCount())
        return 0;
    return d->objects[std::size_t(d->codeObjects[std::size_t(index)])].scroll;
}

const QTextDocument* ChatMarkdownDocument::textDocument() const
{
    d->layout();
    return d->doc.get();
}

const QTextDocument* ChatMarkdownDocument::watchedDocument() const { return d->doc.get(); }

std::pair<int, QString> ChatMarkdownDocument::listItemAt(int blockNumber) const
{
    const auto marker = d->markerByBlock.constFind(blockNumber);
    if (marker == d->markerByBlock.constEnd())
        return { 0, QString() };
    const ListMarker& item = d->markers[std::size_t(*marker)];
    return { item.level, markerText(item) };
}

QString ChatMarkdownDocument::objectSourceAt(int position) const
{
    const MarkdownEmbeddedObject* object = MarkdownTextObjects::objectAt(d->objects, position);
    if (!object || object->position != position)
        return {};
    return object->kind == MarkdownEmbeddedObject::Kind::Rule ? QStringLiteral("---")
                                                              : object->source;
}
