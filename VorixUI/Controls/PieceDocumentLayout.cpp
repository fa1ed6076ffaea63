#include "PieceDocumentLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

PieceDocumentLayout::PieceDocumentLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
}

QRectF PieceDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    // Qt lays a paragraph out when it is first measured, for painting or placing the caret.
    const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    orient(block);
    return rect;
}

void PieceDocumentLayout::documentChanged(int from, int removed, int added)
{
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    // Qt lays the changed paragraph out again at once where the change stayed inside it.
    const QTextDocument* document = this->document();
    const QTextBlock last = document->findBlock(from + added);
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next()) {
        orient(block);
        if (block == last)
            break;
    }
}

void PieceDocumentLayout::orient(const QTextBlock& block) const
{
    if (!block.isValid())
        return;
    const Qt::LayoutDirection direction = block.blockFormat().layoutDirection();
    QTextLayout* layout = block.layout();
    if (direction == Qt::LayoutDirectionAuto || !layout || layout->lineCount() == 0
        || layout->textOption().textDirection() == direction)
        return;
    QTextOption option = layout->textOption();
    option.setTextDirection(direction);
    // Lines Qt laid out in that direction already (the paragraph's own letters chose it) stay.
    const bool own = block.text().isRightToLeft() == (direction == Qt::RightToLeft);
    layout->setTextOption(option);
    if (own && block.length() > 1)
        return;
    QList<qreal> widths;
    QList<QPointF> places;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        widths.append(line.width());
        places.append(line.position());
    }
    layout->beginLayout();
    QPointF place = places.constFirst();
    for (int i = 0;; ++i) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(widths.value(i, widths.constLast()));
        if (i < places.size())
            place = places.at(i);
        line.setPosition(place);
        place.ry() += line.height();
    }
    layout->endLayout();
}
