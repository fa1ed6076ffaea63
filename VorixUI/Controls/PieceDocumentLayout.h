#pragma once

#include <QPlainTextDocumentLayout>

// The layout of a plain text field's document that lays each paragraph out in the direction its
// block format names. Qt's plain layout gives every paragraph the document's default direction
// (where that is Auto, the paragraph's first letter that has one decides); a field that holds one
// paragraph of its text as several of the document names the whole paragraph's direction on each.
// Invariant: a laid-out paragraph whose format names a direction is laid out in it, with the
// lines Qt gave it (same widths and places: the direction changes how a line's runs are ordered
// and aligned, not where it breaks); one that names none is left as Qt laid it out.
class PieceDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit PieceDocumentLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    void orient(const QTextBlock& block) const;
};
