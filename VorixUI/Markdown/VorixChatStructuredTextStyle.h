#pragma once

#include <QColor>
#include <QFont>

// How every element of an assistant message looks: sizes on the 15-pixel body font, lengths in
// em scaled by the font in force, fixed paddings and radii, and the theme's colours. One value
// serves every message; the document builder and the painted decorations read it.
struct VorixChatStructuredTextStyle
{
    struct HeadingMetrics
    {
        qreal fontScale;
        qreal lineSpacingEm;
        qreal spaceAboveEm;
        qreal spaceBelowEm;
    };

    qreal bodySize = 15;
    QColor text;
    QColor textBody;
    QColor textMuted;
    QColor accent;
    QColor surfaceMuted;
    QColor borderSubtle;
    QColor canvas; // what the message is drawn on; fills table cells between the grid lines
    QColor selection;
    QColor inlineCodeForeground;
    // The document goes on from another drawn right above it (a long reply shown in pieces): its
    // first block keeps the space above it that it has inside the whole reply.
    bool continuesAbove = false;

    // The message font at a pixel size (fractional sizes are kept) and weight.
    QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal) const;
    QFont monospaced(qreal pixelSize, QFont::Weight weight = QFont::Normal) const;

    // The level clamped to 1-6.
    static HeadingMetrics heading(int level);

    // The chat bundle with the theme's current colours.
    static VorixChatStructuredTextStyle init();

    static constexpr qreal paragraphLineSpacingEm = 0.27;
    static constexpr qreal paragraphSpaceAboveEm = 0.7;
    static constexpr qreal inlineCodeScale = 0.85;
    static constexpr qreal listMarkerWidthEm = 1.5;
    static constexpr qreal listMarkerGap = 8;
    static constexpr qreal listItemSpaceAbove = 4;
    static constexpr qreal bulletScale = 0.33;
    static constexpr qreal quoteLineSpacingEm = 0.4;
    static constexpr qreal quotePaddingEm = 0.94;
    static constexpr qreal quoteSpaceEm = 0.6;
    static constexpr qreal quoteBarWidth = 4;
    static constexpr qreal ruleSpaceEm = 1.4;
    static constexpr qreal codeSpaceAboveEm = 0.88;
    static constexpr qreal codeScale = 0.882;
    static constexpr qreal codeLineSpacingEm = 0.39;
    static constexpr qreal codePaddingV = 10;
    static constexpr qreal codePaddingH = 14;
    static constexpr qreal codeHeaderPaddingH = 12;
    static constexpr qreal codeHeaderPaddingV = 6;
    static constexpr qreal codeHeaderFont = 11;
    static constexpr qreal codeHeaderPlaceholder = 14;
    static constexpr qreal codeHeaderOpacity = 0.35;
    static constexpr qreal frameRadius = 8;
    static constexpr qreal tableCellPaddingV = 6;
    static constexpr qreal tableCellPaddingH = 13;
    static constexpr qreal tableLineSpacingEm = 0.25;
    static constexpr qreal tableSpaceEm = 1.0;
    // Between a table and the rounded frame it stands in.
    static constexpr qreal tablePadding = 8;
    static constexpr qreal displayMathSpace = 12;
};
