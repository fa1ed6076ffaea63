/*
 * Builds a QTextDocument from a parsed message. The message is flattened into runs, the runs are
 * grouped into blocks that refer to them by index, and each block is appended in order through one
 * cursor shared by all the helpers. Headings, paragraphs and lists are written as formatted text.
 * Other blocks are written as a single placeholder character whose index leads to content kept by
 * the VorixRichBlockAttachment, which the document owns and which is registered with its layout at
 * the end.
 */
#include "VorixMarkdownAttributedStringBuilder.h"

#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"
#include "VorixUI/Markdown/VorixRichBlockAttachment.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using VorixMarkdown::Intent;
using VorixMarkdown::Run;

namespace VorixMarkdownAttributedStringBuilder {

namespace {

constexpr qreal bodySize = 15;

QColor role(VorixTheme::ColorRole r) { return VorixTheme::color(r); }

QFont fontOfSize(qreal pixelSize, QFont::Weight weight = QFont::Normal)
{
    return VorixChatStructuredTextStyle().font(pixelSize, weight);
}

QFont monospacedOfSize(qreal pixelSize)
{
    return VorixChatStructuredTextStyle().monospaced(pixelSize);
}

// QFont::pixelSize() is -1 for a font sized in points, as fractional sizes are, so those are
// converted back: 14.0625 points give 18.75 pixels.
qreal pixelSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
}

// Where the builder stands in the output.
struct Output
{
    QTextCursor& cursor;
    VorixRichBlockAttachment* attachments;
    // A new document already holds one empty block. The first block written takes that one over,
    // because inserting another would leave a blank line at the top.
    bool empty = true;

    void block(const QTextBlockFormat& format, const QTextCharFormat& charFormat)
    {
        if (empty) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(charFormat);
            empty = false;
        } else {
            cursor.insertBlock(format, charFormat);
        }
    }

    // The object stands alone in its block as one U+FFFC character. The object type makes the
    // layout ask the registered handler for it, and the index property tells the handler which
    // content is meant.
    void object(int index, const QTextBlockFormat& format)
    {
        block(format, QTextCharFormat());
        QTextCharFormat object;
        object.setObjectType(VorixRichBlockAttachment::objectType);
        object.setProperty(VorixRichBlockAttachment::indexProperty, index);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }
};

// The first block gets no space above, so the message starts flush with the top edge.
QTextBlockFormat spacing(qreal before, qreal after, bool first)
{
    QTextBlockFormat format;
    format.setTopMargin(first ? 0 : before);
    format.setBottomMargin(after);
    return format;
}

// Wraps one top-level child of the message in a ParsedMarkdown of its own, so the embedded block
// is drawn without its neighbours. The margins are in pixels.
void appendRichBlock(Output& out, const VorixMarkdown::ParsedMarkdown& parsed, int topLevel,
    VorixColorScheme scheme, qreal before, qreal after, bool first)
{
    auto content = std::make_shared<VorixMarkdown::ParsedMarkdown>();
    // topLevel is -1 when the block's first run has no intents; the content then stays without
    // children instead of reading outside the vector.
    if (topLevel >= 0 && topLevel < int(parsed.root.children.size()))
        content->root.children.push_back(parsed.root.children[std::size_t(topLevel)]);
    QTextBlockFormat format = spacing(before, after, first);
    format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    out.object(out.attachments->addBlock(std::move(content), scheme), format);
}

// position counts from 0, so 2 gives "3.". The no-break space keeps the marker on the same line as
// the first word of the item.
QString listMarker(bool numbered, int position)
{
    return numbered ? QString::number(position + 1) + QLatin1Char('.') + QChar(0x00A0)
                    : QString(QChar(0x2022)) + QChar(0x00A0);
}

// Intents run from the innermost to the outermost, so the first list item found is the deepest one
// around the run. A run outside any list gives -1.
int innermostItem(const Run& run)
{
    for (const Intent& intent : run.intents)
        if (intent.kind == Intent::Kind::ListItem)
            return intent.identity;
    return -1;
}

int innermostBlock(const Run& run)
{
    return run.intents.empty() ? -1 : run.intents.front().identity;
}

// Each item becomes one text block. Its paragraphs and nested items are separated by line
// separators inside that block, so they share its left margin and only the first line gets the
// negative indent.
void appendList(
    Output& out, const std::vector<Run>& runs, const VorixMarkdownBlock& block, bool first)
{
    const bool numbered = block.kind.kind == BlockKind::Case::orderedList;
    const auto items = VorixMarkdownBlockPartition::listItems(runs, block);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the first item of a list that opens the message loses its 4-pixel gap.
        QTextBlockFormat format = spacing(4, 0, first && i == 0);
        format.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        // The marker line starts at the edge; wrapped lines start 18 pixels in.
        format.setLeftMargin(18);
        format.setTextIndent(-18);
        // baseAttributes() ignores its scheme argument, so naming dark here has no effect on the
        // colours.
        QTextCharFormat item = baseAttributes(VorixColorScheme::dark);
        QTextCharFormat marker = item;
        marker.setForeground(role(VorixTheme::ColorRole::textMuted));
        out.block(format, item);
        out.cursor.insertText(listMarker(numbered, int(i)), marker);
        // Within an item, a new paragraph or a nested item starts on a line of its own, so
        // their texts never run together.
        const auto [from, to] = items[i];
        // [segment, r) collects runs of the same innermost block. The loop goes on to r == to so
        // that the last segment is written too, and end is tested first because runs[to] may not
        // exist. With blocks A A B in runs 0 to 2, r = 2 writes [0, 2) and r = 3 writes [2, 3). An
        // item without runs shows its marker alone.
        int segment = from;
        for (int r = from + 1; r <= to; ++r) {
            const bool end = r == to;
            if (!end
                && innermostBlock(runs[std::size_t(r)]) == innermostBlock(runs[std::size_t(r - 1)]))
                continue;
            appendInlineRuns(runs, segment, r, item, out.cursor);
            if (end)
                break;
            out.cursor.insertText(QString(QChar::LineSeparator), item);
            // A changed item identity means that another item starts here, not just a new
            // paragraph. The marker is a bullet even inside a numbered list.
            if (innermostItem(runs[std::size_t(r)]) != innermostItem(runs[std::size_t(r - 1)]))
                out.cursor.insertText(listMarker(false, 0), marker);
            segment = r;
        }
    }
}

} // namespace

QFont defaultFont() { return fontOfSize(bodySize); }

// The same fixed colour is set in VorixChatStructuredTextStyle::init(); change both together.
QColor inlineCodeForeground() { return QColor::fromRgbF(0.337f, 0.714f, 0.761f, 1.0f); }

QColor inlineCodeBackground() { return role(VorixTheme::ColorRole::surfaceMuted); }

// The colour is read from the theme when the format is made, so text already in a document keeps
// its old colour until the document is built again.
QTextCharFormat baseAttributes(VorixColorScheme)
{
    QTextCharFormat format;
    format.setFont(defaultFont());
    format.setForeground(role(VorixTheme::ColorRole::textBody));
    return format;
}

// The flags are bits and both can be set, giving bold italic. Without either flag the font comes
// back unchanged.
QFont emphasizedFont(const QFont& font, std::uint8_t inlineFlags)
{
    QFont f = font;
    if (inlineFlags & VorixMarkdown::Emphasized)
        f.setItalic(true);
    if (inlineFlags & VorixMarkdown::StronglyEmphasized)
        f.setWeight(QFont::Bold);
    return f;
}

std::optional<QString> inlineMathSource(const QString& description)
{
    // "$$x$$" also begins and ends with a single dollar sign, so it has to be ruled out before the
    // next test.
    if (description.startsWith(QLatin1String("$$")))
        return std::nullopt;
    if (description.size() >= 2 && description.startsWith(QLatin1Char('$'))
        && description.endsWith(QLatin1Char('$')))
        return description.mid(1, description.size() - 2);
    return std::nullopt;
}

std::optional<QString> displayMathSource(const QString& description)
{
    // The minimum of 4 keeps the opening and closing marks from sharing characters: "$$$" passes
    // both other tests but has no room for two pairs. "$$$$" gives an empty formula.
    if (description.size() >= 4 && description.startsWith(QLatin1String("$$"))
        && description.endsWith(QLatin1String("$$")))
        return description.mid(2, description.size() - 4);
    return std::nullopt;
}

// Joins the text of the range, in which an attachment appears as one U+FFFC character. A
// placeholder with only white space around it passes, while "see" before it fails. A lone inline
// formula gets through that test but is refused by displayMathSource(), since its description has
// single dollar signs.
std::optional<QString> loneDisplayMathSource(const std::vector<Run>& runs, int lower, int upper)
{
    int attachments = 0;
    const Run* attachment = nullptr;
    QString text;
    for (int i = std::max(lower, 0); i < upper && i < int(runs.size()); ++i) {
        const Run& run = runs[std::size_t(i)];
        if (run.attachment != Run::Attachment::None) {
            ++attachments;
            attachment = &run;
        }
        text += run.text;
    }
    // Requiring exactly one attachment also guarantees that the pointer used below is set.
    if (attachments != 1 || text.trimmed() != QString(QChar::ObjectReplacementCharacter))
        return std::nullopt;
    return displayMathSource(attachment->description);
}

void appendInlineRuns(const std::vector<Run>& runs, int lower, int upper,
    const QTextCharFormat& base, QTextCursor& cursor)
{
    // A base format without any font property would yield Qt's default font rather than the
    // message font.
    const QFont baseFont = base.hasProperty(QTextFormat::FontFamilies)
            || base.hasProperty(QTextFormat::FontPointSize)
            || base.hasProperty(QTextFormat::FontPixelSize)
        ? base.font()
        : defaultFont();
    // Code follows the size of the text around it but never falls below 11 pixels: 15 gives 12.75,
    // while a level 6 heading at 12.75 would give 10.84 and is raised to 11.
    const qreal codeSize = std::max<qreal>(pixelSize(baseFont) * 0.85, 11);
    for (int i = std::max(lower, 0); i < upper && i < int(runs.size()); ++i) {
        const Run& run = runs[std::size_t(i)];
        if (run.text.isEmpty())
            continue;
        if (run.attachment != Run::Attachment::None) {
            // Formulas show their source in the code face; a display formula within text too,
            // rather than vanishing.
            const auto source = run.attachment == Run::Attachment::InlineMath
                ? inlineMathSource(run.description)
                : displayMathSource(run.description);
            if (!source)
                continue;
            QTextCharFormat format = base;
            format.setFont(monospacedOfSize(codeSize));
            format.setForeground(role(VorixTheme::ColorRole::text));
            cursor.insertText(*source, format);
            continue;
        }
        QTextCharFormat format = base;
        const bool code = run.inlineFlags & VorixMarkdown::Code;
        // Code runs take the plain monospaced face, so emphasis flags have no effect on them.
        format.setFont(
            code ? monospacedOfSize(codeSize) : emphasizedFont(baseFont, run.inlineFlags));
        if (code) {
            format.setForeground(inlineCodeForeground());
            format.setBackground(inlineCodeBackground());
        }
        if (run.inlineFlags & VorixMarkdown::Strikethrough)
            format.setFontStrikeOut(true);
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            // Set after the code colours, so linked code appears in the accent colour but keeps
            // its code background.
            format.setForeground(role(VorixTheme::ColorRole::accent));
        }
        QString text = run.text;
        // insertText() turns a line feed into a new text block, which would add block margins in
        // the middle of a paragraph. A line separator only breaks the line.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(text, format);
    }
}

std::unique_ptr<QTextDocument> build(
    const std::shared_ptr<const VorixMarkdown::ParsedMarkdown>& parsed,
    const BuildEnvironment& environment)
{
    auto doc = std::make_unique<QTextDocument>();
    // Without a margin the document's height is that of its content alone, which matters to a
    // caller that sizes a widget from it.
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(defaultFont());
    // The document is the parent and deletes the handler, so the handler lives as long as the text
    // that needs it.
    auto* attachments = new VorixRichBlockAttachment(doc.get());
    attachments->setObjectName(QStringLiteral("attachments"));
    if (!parsed)
        return doc;
    const std::vector<Run> runs = VorixMarkdown::flatten(*parsed);
    const auto blocks = VorixMarkdownBlockPartition::blocks(runs);
    QTextCursor cursor(doc.get());
    // Grouping the insertions into one edit spares the document from handling a change after each
    // of them.
    cursor.beginEditBlock();
    Output out { cursor, attachments };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const VorixMarkdownBlock& block = blocks[b];
        const bool first = b == 0;
        const Run& lead = runs[std::size_t(block.lower)];
        // The last intent is the outermost, and its topLevel is the place in root.children that
        // appendRichBlock() copies from.
        const int topLevel = lead.intents.empty() ? -1 : lead.intents.back().topLevel;
        switch (block.kind.kind) {
        case BlockKind::Case::header: {
            // The chat style's heading table: sizes and spacing in em, the line addition as a
            // multiple of the line height here.
            const auto h = VorixChatStructuredTextStyle::heading(block.kind.level);
            // A level 1 heading gets 15 * 1.6 = 24 pixels above, 15 * 0.7 = 10.5 below, a
            // 22.5-pixel font and 110 percent line height.
            QTextBlockFormat format
                = spacing(bodySize * h.spaceAboveEm, bodySize * h.spaceBelowEm, first);
            format.setLineHeight(100 * (1 + h.lineSpacingEm), QTextBlockFormat::ProportionalHeight);
            QTextCharFormat text;
            text.setFont(fontOfSize(bodySize * h.fontScale, QFont::DemiBold));
            text.setForeground(role(VorixTheme::ColorRole::text));
            out.block(format, text);
            appendInlineRuns(runs, block.lower, block.upper, text, cursor);
            break;
        }
        // The fixed gaps in these cases match the style's em values at 15 pixels: quotes 0.6 em =
        // 9, tables 1 em = 15, rules 1.4 em = 21. The 13 above code is 0.88 em = 13.2 rounded
        // down.
        case BlockKind::Case::codeBlock:
            appendRichBlock(out, *parsed, topLevel, environment.colorScheme, 13, 0, first);
            break;
        case BlockKind::Case::blockQuote:
            appendRichBlock(out, *parsed, topLevel, environment.colorScheme, 9, 9, first);
            break;
        case BlockKind::Case::table:
            appendRichBlock(out, *parsed, topLevel, environment.colorScheme, 15, 15, first);
            break;
        case BlockKind::Case::thematicBreak: {
            out.object(attachments->addThematicBreak(), spacing(21, 21, first));
            break;
        }
        case BlockKind::Case::unorderedList:
        case BlockKind::Case::orderedList:
            appendList(out, runs, block, first);
            break;
        case BlockKind::Case::paragraph:
        case BlockKind::Case::other:
            // Checked before any text is written, because a formula standing alone is drawn as a
            // rich block, whereas appendInlineRuns() would show its source.
            if (loneDisplayMathSource(runs, block.lower, block.upper)) {
                appendRichBlock(out, *parsed, topLevel, environment.colorScheme, 12, 12, first);
                break;
            }
            QTextBlockFormat format = spacing(10.5, 0, first);
            format.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
            out.block(format, baseAttributes(environment.colorScheme));
            appendInlineRuns(
                runs, block.lower, block.upper, baseAttributes(environment.colorScheme), cursor);
            break;
        }
    }
    cursor.endEditBlock();
    // The handler belongs to this layout object, so a document given another layout needs it
    // registered again.
    doc->documentLayout()->registerHandler(VorixRichBlockAttachment::objectType, attachments);
    return doc;
}

} // namespace VorixMarkdownAttributedStringBuilder
