/*
 * Holds the embedded blocks of a text document and gives Qt their size and painting through the
 * QTextObjectInterface callbacks. addBlock() and addThematicBreak() append an item and return its
 * position; intrinsicSize() and drawObject() read that position back from the format's
 * indexProperty to find the item. Sizing sets the width of the inner chat document and drawing
 * paints it as last laid out, so sizing has to come first. estimatedHeight() touches no item and
 * works from the runs alone.
 */
#include "VorixRichBlockAttachment.h"

#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

struct VorixRichBlockAttachment::Item
{
    std::unique_ptr<ChatMarkdownDocument> document; // null: a thematic break
};

VorixRichBlockAttachment::VorixRichBlockAttachment(QObject* parent)
    : QObject(parent)
{
}

VorixRichBlockAttachment::~VorixRichBlockAttachment() = default;

int VorixRichBlockAttachment::addBlock(
    std::shared_ptr<const VorixMarkdown::ParsedMarkdown> content, VorixColorScheme)
{
    auto item = std::make_unique<Item>();
    item->document = std::make_unique<ChatMarkdownDocument>(
        std::move(content), VorixChatStructuredTextStyle::init());
    m_items.push_back(std::move(item));
    // Items are appended and not removed or reordered, so an index already written into a format
    // keeps pointing at its block.
    return int(m_items.size()) - 1;
}

int VorixRichBlockAttachment::addThematicBreak()
{
    m_items.push_back(std::make_unique<Item>());
    return int(m_items.size()) - 1;
}

int VorixRichBlockAttachment::count() const { return int(m_items.size()); }

const ChatMarkdownDocument* VorixRichBlockAttachment::blockDocument(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_items[std::size_t(index)]->document.get();
}

QSizeF VorixRichBlockAttachment::intrinsicSize(
    QTextDocument* doc, int posInDocument, const QTextFormat& format)
{
    const int index = format.intProperty(indexProperty);
    if (index < 0 || index >= count())
        return {};
    const QTextBlockFormat block = doc->findBlock(posInDocument).blockFormat();
    // With a text width of 600, a left margin of 20 and a document margin of 4 this gives 600 - 20
    // - 0 - 8 = 572. A document without a width counts as 600 wide.
    const qreal available = (doc->textWidth() > 0 ? doc->textWidth() : 600) - block.leftMargin()
        - block.rightMargin() - 2 * doc->documentMargin();
    Item& item = *m_items[std::size_t(index)];
    if (!item.document)
        return QSizeF(std::max<qreal>(available, 1), 1);
    // The block takes the height its content really needs, so nothing of it is cut off.
    const qreal width = std::max(available, minimumWidth);
    // The width goes in before the height is read, because the height depends on how the text
    // wraps.
    item.document->setWidth(width);
    return QSizeF(width, item.document->height());
}

void VorixRichBlockAttachment::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    const int index = format.intProperty(indexProperty);
    if (index < 0 || index >= count())
        return;
    const Item& item = *m_items[std::size_t(index)];
    if (!item.document) {
        painter->fillRect(QRectF(rect.left(), rect.top(), std::max<qreal>(rect.width(), 1), 1),
            VorixTheme::color(VorixTheme::ColorRole::borderSubtle));
        return;
    }
    painter->save();
    // The inner document draws from its own origin; restore() then gives Qt back the painter it
    // goes on using for the surrounding text.
    painter->translate(rect.topLeft());
    item.document->draw(painter, QRectF(QPointF(0, 0), rect.size()));
    painter->restore();
}

qreal VorixRichBlockAttachment::estimatedHeight(
    const std::vector<VorixMarkdown::Run>& runs, int lower, int upper, qreal width)
{
    using VorixMarkdown::Intent;
    lower = std::max(lower, 0);
    upper = std::min(upper, int(runs.size()));
    std::optional<BlockKind> kind;
    bool math = false;
    QString text;
    QSet<int> bodyRows;
    qsizetype restRows = 0;
    for (int i = lower; i < upper; ++i) {
        const VorixMarkdown::Run& run = runs[std::size_t(i)];
        // The first run that has intents decides the kind for the whole range.
        if (!kind && !run.intents.empty())
            kind = VorixMarkdownBlockPartition::blockKind(&run.intents);
        if (run.attachment != VorixMarkdown::Run::Attachment::None
            && run.description.startsWith(QLatin1Char('$')))
            math = true;
        text += run.text;
        for (const Intent& intent : run.intents)
            if (intent.kind == Intent::Kind::TableRow)
                bodyRows.insert(intent.identity);
        // The rows a table keeps as text are one run of the table's own, a line a row.
        if (!run.intents.empty() && run.intents.front().kind == Intent::Kind::Table)
            restRows += run.text.count(QLatin1Char('\n')) + 1;
    }
    if (!kind || kind->kind == BlockKind::Case::paragraph)
        return math ? 60 : 22;
    switch (kind->kind) {
    case BlockKind::Case::codeBlock:
        // Four lines of code, so three line breaks, give 4 * 17 + 46 = 114.
        return std::max<qsizetype>(text.count(QLatin1Char('\n')) + 1, 1) * 17 + 46;
    case BlockKind::Case::table:
        // Distinct body rows (the count of runs would grow with every styled piece of a cell).
        return std::max<qsizetype>(bodyRows.size() + restRows, 2) * 28 + 30;
    case BlockKind::Case::blockQuote: {
        // At width 700 a line holds 100 characters, so 250 characters count as 250 / 100 = 2 lines
        // and give 2 * 22 + 12 = 56. Below width 280 the floor of 40 applies.
        const qsizetype perLine = std::max<qsizetype>(qsizetype(width / 7), 40);
        const qsizetype characters = text.size();
        const qsizetype lines
            = characters < perLine ? 1 : std::max<qsizetype>(characters, 1) / perLine;
        return lines * 22 + 12;
    }
    default:
        return 100;
    }
}
