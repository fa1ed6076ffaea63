/*
 * Turns a laid-out row into the flat list of things that can be pressed in it, in reading order.
 * The card's regions come first, then the row's copy button, then what each text body holds. For a
 * body, runs of linked text are gathered from the text document, code copy controls are added, and
 * both are sorted together by their place in the text. Boxes stay in body coordinates until that
 * sort is done and are then moved into row coordinates.
 */
#include "TranscriptRowActions.h"

#include "TranscriptBody.h"
#include "TranscriptRowLayout.h"

#include "VorixUI/Markdown/ChatMarkdownDocument.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/EmojiTextObject.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

using Key = VorixL10n::Key;

namespace {

// The boxes of the text between two positions of one block, a box per laid-out line, in body
// coordinates.
void appendLinkLineBoxes(
    const QTextDocument& document, const QTextBlock& block, int from, int to, QList<QRectF>& boxes)
{
    const QTextLayout* layout = block.layout();
    if (!layout)
        return;
    const QRectF blockBox = document.documentLayout()->blockBoundingRect(block);
    // The positions passed in count from the start of the document, while a text line counts from
    // the start of its block: in a block that starts at 40, the run 45 to 52 becomes 5 to 12.
    const int start = from - block.position();
    const int end = to - block.position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int lineStart = std::max(start, line.textStart());
        const int lineEnd = std::min(end, line.textStart() + line.textLength());
        // The overlap is empty on lines the run does not touch, so a link on the second of three
        // lines gets one box.
        if (lineStart >= lineEnd)
            continue;
        // In right-to-left text the later position can lie further left, so the box starts at the
        // smaller x. The width of at least 1 keeps a run without visible extent from giving an
        // empty box.
        const qreal x1 = line.cursorToX(lineStart);
        const qreal x2 = line.cursorToX(lineEnd);
        boxes.append(QRectF(blockBox.left() + std::min(x1, x2), blockBox.top() + line.y(),
            std::max<qreal>(1, std::abs(x2 - x1)), line.height()));
    }
}

// The links of a body's text in the order they are read: each run of text that leads to one
// address, with its text and its boxes in body coordinates.
std::vector<TranscriptRowAction> bodyLinkActions(const TranscriptBody& body, int index)
{
    std::vector<TranscriptRowAction> links;
    // Where the last link's text ends: a link whose text changes style halfway is one link, made
    // of several fragments.
    int linkEnd = -1;
    const QTextDocument* document = body.textDocument();
    if (!document)
        return links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // An anchor may carry a name without an address; such text leads nowhere and is passed
            // over.
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            if (href.isEmpty())
                continue;
            // An emoji in the link's words stands as an object that keeps its text, a formula
            // as one that reads as its source.
            QString text;
            const QString written = fragment.text();
            const QString emoji = EmojiTextObject::textOf(format);
            for (qsizetype i = 0; i < written.size(); ++i) {
                if (written[i] != QChar::ObjectReplacementCharacter)
                    text += written[i];
                else if (!emoji.isEmpty())
                    text += emoji;
                else if (const ChatMarkdownDocument* markdown = body.markdownDocument())
                    text += markdown->objectSourceAt(fragment.position() + int(i));
            }
            text.replace(QChar::LineSeparator, QLatin1Char(' '));
            text.replace(QChar::Nbsp, QLatin1Char(' '));
            TranscriptRowAction* open = links.empty() ? nullptr : &links.back();
            // Both the address and the position must match: fragments 10 to 14 and 14 to 20 with
            // one address become a single link with index 10. Two links to the same address with
            // words between them stay two, and so does a link across a paragraph break, because
            // the break takes a position of its own.
            if (open && open->href == href && linkEnd == fragment.position()) {
                open->name += text;
            } else {
                TranscriptRowAction link;
                link.kind = TranscriptRowAction::Kind::link;
                link.body = index;
                link.index = fragment.position();
                link.href = href;
                link.name = text;
                links.push_back(std::move(link));
                open = &links.back();
            }
            linkEnd = fragment.position() + fragment.length();
            appendLinkLineBoxes(*document, block, fragment.position(), linkEnd, open->parts);
        }
    }
    for (TranscriptRowAction& link : links) {
        // Spaces are tidied once the fragments are joined, since trimming each fragment would glue
        // words together where the style changes. A link without readable text is named by its
        // address.
        link.name = link.name.simplified();
        if (link.name.isEmpty())
            link.name = link.href;
        for (const QRectF& box : std::as_const(link.parts))
            link.rect = link.rect.isNull() ? box : link.rect.united(box);
    }
    return links;
}

} // namespace

QString TranscriptRowAction::codeCopyName(int ordinal, bool copied)
{
    const QString name = VorixL10n::text(
        copied ? VorixL10n::Key::chatCodeCopiedName : VorixL10n::Key::chatCodeCopyName);
    // The first block keeps the bare name, the third has " (3)" after it.
    return ordinal <= 1 ? name : name + QStringLiteral(" (%1)").arg(ordinal);
}

std::vector<TranscriptRowAction> TranscriptRowAction::of(
    const TranscriptRowLayout& layout, bool copyable)
{
    using Action = TranscriptRowLayout::Action;
    std::vector<TranscriptRowAction> actions;
    const auto& regions = layout.regions();
    for (int i = 0; i < int(regions.size()); ++i) {
        TranscriptRowAction action;
        action.index = i;
        action.rect = regions[size_t(i)].rect;
        switch (regions[size_t(i)].action) {
        case Action::toggleExpanded:
            action.name = QAccessibleActionInterface::pressAction();
            break;
        case Action::togglePrompt:
            action.name = VorixL10n::text(Key::chatContinuationStaffDetails);
            break;
        case Action::cancelSubSession:
            action.name = VorixL10n::text(Key::chatTaskStop);
            break;
        case Action::openSubSession:
            action.name = VorixL10n::text(Key::chatTaskOpenFullSession);
            break;
        }
        actions.push_back(std::move(action));
    }
    if (copyable && !layout.copyButton().isEmpty()) {
        TranscriptRowAction action;
        action.kind = Kind::copyRow;
        action.rect = layout.copyButton();
        action.name = VorixL10n::text(Key::chatCopyMessage);
        actions.push_back(std::move(action));
    }
    // Counts through all bodies of the row, so numbering does not start again in the second body.
    int ordinal = 0;
    for (int body = 0; body < layout.bodyCount(); ++body) {
        const TranscriptBody* text = layout.body(body);
        const QPointF origin = layout.bodyRect(body).topLeft();
        std::vector<TranscriptRowAction> inBody = bodyLinkActions(*text, body);
        for (int block = 0; block < text->codeBlockCount(); ++block) {
            TranscriptRowAction action;
            action.kind = Kind::copyCode;
            action.index = block;
            action.body = body;
            action.rect = text->codeCopyRect(block);
            inBody.push_back(std::move(action));
        }
        // As the text is read: by where each stands in the text, not where it is drawn (a link
        // that wraps begins on the line above its box's top, and a right-to-left line is drawn
        // from its end). A code block's control stands where its block does.
        std::vector<std::pair<int, int>> order;
        order.reserve(inBody.size());
        for (int i = 0; i < int(inBody.size()); ++i) {
            const TranscriptRowAction& action = inBody[size_t(i)];
            const ChatMarkdownDocument* markdown = text->markdownDocument();
            // A link's index is already a text position, but a code block's is its number in the
            // body, so its position is looked up from the centre of its box. Comparing the raw
            // indexes would put block 0 before a link at position 120.
            const int position = action.kind != Kind::copyCode ? action.index
                : markdown ? markdown->positionAt(markdown->codeBlockRect(action.index).center())
                           : text->positionAt(action.rect.center());
            order.emplace_back(position, i);
        }
        // The pairs compare by position and then by gathering order, so at equal positions a link
        // comes before a code control.
        std::stable_sort(order.begin(), order.end());
        std::vector<TranscriptRowAction> sorted;
        sorted.reserve(inBody.size());
        for (const auto& [position, i] : order)
            sorted.push_back(std::move(inBody[size_t(i)]));
        inBody = std::move(sorted);
        // Moving the boxes has to wait until here, because the position lookups above take points
        // in the body's own coordinates.
        for (TranscriptRowAction& action : inBody) {
            action.rect.translate(origin);
            for (QRectF& part : action.parts)
                part.translate(origin);
            if (action.kind == Kind::copyCode)
                action.name = codeCopyName(++ordinal, false);
            actions.push_back(std::move(action));
        }
    }
    // Lets callers go through the parts of any action alike, whether it is a link over three lines
    // or a single button.
    for (TranscriptRowAction& action : actions)
        if (action.parts.isEmpty())
            action.parts.append(action.rect);
    return actions;
}
