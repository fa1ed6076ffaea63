/*
 * Builds the whole row once, in the constructor, from left to right: the tile, the title over the
 * subtitle, then the trailing widget. Layouts place these children, so the row's own painting is
 * just the line at its bottom edge, while the tile paints its rounded background under the symbol
 * view it holds. Which optional parts exist is settled at construction and kept in two flags.
 */
#include "VorixListRow.h"

#include "VorixLabel.h"
#include "VorixRoundedFill.h"
#include "VorixSymbolView.h"

#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {

constexpr int rowMinimumHeight = 56;
constexpr int tileSize = 32;

// The rounded tile behind the leading symbol.
class SymbolTile : public QWidget
{
public:
    SymbolTile(const QString& symbol, ColorRole tone, QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(tileSize, tileSize);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VorixSymbolView(symbol, 14, tone, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        VorixRoundedFill::paint(this, 6, VorixTheme::color(ColorRole::surfaceMuted));
    }
};

} // namespace

VorixListRow::VorixListRow(const QString& title, std::optional<QString> subtitle,
    std::optional<QString> leadingIcon, ColorRole leadingTone, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    // The tile with the margins takes 32 + 8 + 8 = 48 pixels, so it fits the minimum of 56 with 8
    // to spare.
    setMinimumHeight(rowMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    m_hasLeadingTile = leadingIcon.has_value();
    if (leadingIcon)
        row->addWidget(new SymbolTile(*leadingIcon, leadingTone, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel
        = new VorixLabel(title, VorixFont::monospaced(13, QFont::Medium), ColorRole::text, this);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    texts->addWidget(titleLabel);
    // A missing subtitle and an empty one end alike: no label is made, so no spacing is left under
    // the title.
    m_showsSubtitle = subtitle && !subtitle->isEmpty();
    if (m_showsSubtitle) {
        auto* subtitleLabel
            = new VorixLabel(*subtitle, VorixFont::system(11), ColorRole::textSubtle, this);
        subtitleLabel->setObjectName(QStringLiteral("rowSubtitle"));
        subtitleLabel->setElideMode(Qt::ElideRight);
        // Ignored leaves the label's own width out of the layout, so a long subtitle is elided
        // instead of widening the row.
        subtitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8); // the spacer's minimum length, beyond the row's spacing
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void VorixListRow::paintEvent(QPaintEvent*)
{
    // The last line of pixels: a row 56 high draws at y = 55.
    QPainter painter(this);
    painter.fillRect(
        QRect(0, height() - 1, width(), 1), VorixTheme::color(ColorRole::borderSubtle));
}
