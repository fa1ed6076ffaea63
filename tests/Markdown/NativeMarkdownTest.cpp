/*
 * Takes short markdown snippets through the native markdown path and compares every stage with
 * literal expectations. A snippet is parsed, flattened to a vector of runs, cut into blocks that
 * are index ranges over that vector, set into a QTextDocument and finally shown by a widget. The
 * helpers at the top turn a stage into something easy to compare, such as a string of block names
 * or a font size in pixels. Ranges mean something only together with the runs they were cut from,
 * so the two are kept side by side.
 */
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/VorixMarkdownBlockPartition.h"
#include "VorixUI/Markdown/VorixMarkdownAttributedStringBuilder.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"
#include "VorixUI/Markdown/VorixNativeMarkdownRenderer.h"
#include "VorixUI/Markdown/VorixRichBlockAttachment.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "support/Screenshot.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Builder = VorixMarkdownAttributedStringBuilder;
using VorixMarkdown::Run;

namespace {

std::vector<Run> runsOf(const char* markdown)
{
    return VorixMarkdown::flatten(*VorixMarkdown::parse(QString::fromUtf8(markdown)));
}

// Adds the detail that tells a kind from its siblings: level 2 gives "h2", a json fence
// "code[json]". A fence without a language gives "code[-]", while a language that is present but
// empty would give "code[]".
QString kindName(const BlockKind& kind)
{
    switch (kind.kind) {
    case BlockKind::Case::header:
        return QStringLiteral("h") + QString::number(kind.level);
    case BlockKind::Case::codeBlock:
        return QStringLiteral("code[") + kind.language.value_or(QStringLiteral("-"))
            + QLatin1Char(']');
    case BlockKind::Case::paragraph:
        return QStringLiteral("p");
    case BlockKind::Case::unorderedList:
        return QStringLiteral("ul");
    case BlockKind::Case::orderedList:
        return QStringLiteral("ol");
    case BlockKind::Case::blockQuote:
        return QStringLiteral("quote");
    case BlockKind::Case::thematicBreak:
        return QStringLiteral("hr");
    case BlockKind::Case::table:
        return QStringLiteral("table");
    case BlockKind::Case::other:
        return QStringLiteral("other");
    }
    return {};
}

// Joins the block names with spaces and adds the item count to lists, so three bullets read
// "ulx3". On the way it checks that the ranges tile the runs: a block must start where the one
// before ended.
QString partition(const char* markdown)
{
    const auto runs = runsOf(markdown);
    QStringList parts;
    int expectedLower = 0;
    for (const auto& block : VorixMarkdownBlockPartition::blocks(runs)) {
        EXPECT_EQ(block.lower, expectedLower) << markdown; // no gap, no overlap
        expectedLower = block.upper;
        QString part = kindName(block.kind);
        if (block.kind.kind == BlockKind::Case::unorderedList
            || block.kind.kind == BlockKind::Case::orderedList)
            part += QLatin1Char('x')
                + QString::number(VorixMarkdownBlockPartition::listItems(runs, block).size());
        parts << part;
    }
    // A partition that stopped early would pass the checks in the loop, so the last upper bound
    // must also equal the number of runs.
    EXPECT_EQ(expectedLower, int(runs.size())) << markdown;
    return parts.join(QLatin1Char(' '));
}

std::unique_ptr<QTextDocument> built(const char* markdown)
{
    return Builder::build(VorixMarkdown::parse(QString::fromUtf8(markdown)), {});
}

// An empty QTextDocument still has one block, so the list then holds one empty string. U+2028 does
// not end a block and stays inside its text.
QStringList blockTexts(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// A font sized in points reports -1 as its pixel size, and Qt keeps pixel sizes as whole numbers,
// so a size like 22.5 has to come from points. At 96 dpi, 16.875 pt / 0.75 gives 22.5 pixels.
qreal pixels(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
}

} // namespace

TEST(VorixMarkdownBlockPartition, CutsTopLevelBlocksWithoutGluingNeighbours)
{
    // Neighbours of the same kind must stay apart, as in "p p", and a change of bullet sign starts
    // a new list, hence "ulx1 ulx1". A nested list belongs to its parent item, so "olx2" counts
    // two items and not three. The blank quoted line makes two paragraphs, yet the quote remains
    // one block.
    const struct
    {
        const char* markdown;
        const char* blocks;
    } cases[] = {
        { "", "" },
        { "## Title **bold** `code` [l](https://x.io)\n\ntext", "h2 p" },
        { "one\n\ntwo", "p p" },
        { "- a\n- b\n- c", "ulx3" },
        { "1. a\n   - nested\n2. b", "olx2" },
        { "- a\n\n* b", "ulx1 ulx1" },
        { "> quoted\n>\n> more", "quote" },
        { "| a |\n|---|\n| 1 |", "table" },
        { "```json\n{}\n```\n```\nx\n```", "code[json] code[-]" },
        { "text\n\n---\n\ntext", "p hr p" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(partition(c.markdown), QString::fromUtf8(c.blocks)) << c.markdown;

    EXPECT_EQ(VorixMarkdownBlockPartition::blockKind(nullptr), BlockKind {});
    const std::vector<VorixMarkdown::Intent> none;
    EXPECT_EQ(VorixMarkdownBlockPartition::blockKind(&none).kind, BlockKind::Case::other);
    EXPECT_FALSE((BlockKind { BlockKind::Case::codeBlock, 0, QString() }
        == BlockKind { BlockKind::Case::codeBlock, 0, std::nullopt }));
}

TEST(VorixMarkdownAttributedStringBuilder, SetsEachBlockKindWithItsSpacing)
{
    EXPECT_TRUE(built("")->isEmpty());

    {
        const auto doc = built("# Title\n\nPara");
        EXPECT_EQ(
            blockTexts(*doc), (QStringList { QStringLiteral("Title"), QStringLiteral("Para") }));
        // The first block adds no space above the text. Qt separates neighbouring blocks by the
        // larger of the two touching margins, so 10.5 below the heading and 10.5 above the
        // paragraph make one gap of 10.5, not 21.
        const QTextBlock heading = doc->begin();
        EXPECT_EQ(heading.blockFormat().topMargin(), 0);
        EXPECT_EQ(heading.blockFormat().bottomMargin(), 10.5);
        EXPECT_NEAR(heading.blockFormat().lineHeight(), 110, 1e-9);
        const QFont font = heading.begin().fragment().charFormat().font();
        EXPECT_EQ(pixels(font), 22.5);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        EXPECT_EQ(heading.next().blockFormat().topMargin(), 10.5);
    }
    {
        // Numbered from 1 whatever the markdown says; markers in the muted colour.
        const auto doc = built("5. a\n6. b\n7. c");
        EXPECT_EQ(blockTexts(*doc),
            (QStringList { QStringLiteral("1.\u00A0a"), QStringLiteral("2.\u00A0b"),
                QStringLiteral("3.\u00A0c") }));
        EXPECT_EQ(doc->begin().blockFormat().topMargin(), 0);
        EXPECT_EQ(doc->begin().next().blockFormat().topMargin(), 4);
        EXPECT_EQ(doc->begin().begin().fragment().charFormat().foreground().color(),
            VorixTheme::color(VorixTheme::ColorRole::textMuted));
        // A hanging indent: the first line starts at 18 - 18 = 0 with the marker, and wrapped
        // lines start at 18.
        EXPECT_EQ(doc->begin().blockFormat().leftMargin(), 18);
        EXPECT_EQ(doc->begin().blockFormat().textIndent(), -18);
    }
    {
        // Rich blocks and rules are one object character each.
        const auto doc = built("```\ncode\n```\n\ntext\n\n```\nmore\n```\n\n---\n\n> q\n\n$$x^2$$");
        const QStringList texts = blockTexts(*doc);
        const QString object(QChar::ObjectReplacementCharacter);
        EXPECT_EQ(texts,
            (QStringList { object, QStringLiteral("text"), object, object, object, object }));
        QTextBlock b = doc->begin();
        // Top and bottom margins in block order: fence, text, fence, rule, quote, math. The
        // leading fence has 0 on top and the later one 13, so position matters as well as kind.
        const qreal expected[][2]
            = { { 0, 0 }, { 10.5, 0 }, { 13, 0 }, { 21, 21 }, { 9, 9 }, { 12, 12 } };
        for (const auto& e : expected) {
            EXPECT_EQ(b.blockFormat().topMargin(), e[0]) << b.blockNumber();
            EXPECT_EQ(b.blockFormat().bottomMargin(), e[1]) << b.blockNumber();
            b = b.next();
        }
        auto* attachments = doc->findChild<VorixRichBlockAttachment*>();
        ASSERT_TRUE(attachments);
        // Indices count attachments, not text blocks: 0 and 1 are the fences, 2 the rule, 3 the
        // quote and 4 the math. The text paragraph takes no index.
        EXPECT_EQ(attachments->count(), 5);
        EXPECT_TRUE(attachments->blockDocument(0));
        EXPECT_FALSE(attachments->blockDocument(2)); // the rule
    }
    {
        // Nothing is dropped and nothing runs together.
        const auto doc = built("a $$x$$ b\n\none\n\ntwo\n\n- first\n\n  second\n- third");
        // Double dollars inside a paragraph lose their delimiters but stay text instead of
        // becoming an object. The second paragraph of a list item follows a line separator, so
        // both remain in one block and share its indent.
        EXPECT_EQ(blockTexts(*doc),
            (QStringList { QStringLiteral("a x b"), QStringLiteral("one"), QStringLiteral("two"),
                QStringLiteral("\u2022\u00A0first\u2028second"),
                QStringLiteral("\u2022\u00A0third") }));
    }
}

TEST(VorixMarkdownAttributedStringBuilder, StylesInlineRuns)
{
    // Writes the runs into a scratch document and returns its fragments. Qt merges neighbouring
    // text of equal format, so an entry is a stretch of uniform style; index 1 of "*a **b***" is
    // where bold begins.
    const auto formats = [](const char* markdown, const QTextCharFormat& base) {
        const auto runs = runsOf(markdown);
        QTextDocument doc;
        QTextCursor cursor(&doc);
        Builder::appendInlineRuns(runs, 0, int(runs.size()), base, cursor);
        std::vector<std::pair<QString, QTextCharFormat>> out;
        for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
            out.emplace_back(it.fragment().text(), it.fragment().charFormat());
        return out;
    };
    QTextCharFormat heading;
    heading.setFont(VorixChatStructuredTextStyle().font(22.5, QFont::DemiBold));
    QTextCharFormat small;
    small.setFont(VorixChatStructuredTextStyle().font(12));
    // Inline code scales with the surrounding font: 0.85 * 22.5 = 19.125. The same share of 12
    // would be 10.2, but 11 is expected, so small text meets a lower limit. A base without a font
    // gives 12.75, which is 0.85 * 15.
    EXPECT_EQ(pixels(formats("`c`", QTextCharFormat()).at(0).second.font()), 12.75);
    EXPECT_EQ(pixels(formats("`c`", heading).at(0).second.font()), 19.125);
    EXPECT_EQ(pixels(formats("`c`", small).at(0).second.font()), 11);

    const auto strongCode = formats("**`c`**", QTextCharFormat()).at(0).second;
    EXPECT_EQ(strongCode.font().weight(), QFont::Normal);
    const auto both = formats("*a **b***", QTextCharFormat()).at(1).second.font();
    EXPECT_TRUE(both.italic());
    EXPECT_EQ(both.weight(), QFont::Bold);

    const auto codeLink = formats("[`c`](https://x.io)", QTextCharFormat()).at(0).second;
    EXPECT_EQ(codeLink.foreground().color(), VorixTheme::color(VorixTheme::ColorRole::accent));
    EXPECT_EQ(codeLink.background().color(), Builder::inlineCodeBackground());
    EXPECT_EQ(codeLink.anchorHref(), QStringLiteral("https://x.io"));
    const auto struck = formats("~~[s](https://x.io)~~", QTextCharFormat()).at(0).second;
    EXPECT_TRUE(struck.fontStrikeOut());
    EXPECT_TRUE(struck.isAnchor());

    const auto math = formats("$x^2$", QTextCharFormat());
    ASSERT_EQ(math.size(), 1u);
    EXPECT_EQ(math[0].first, QStringLiteral("x^2"));
    EXPECT_EQ(math[0].second.foreground().color(), VorixTheme::color(VorixTheme::ColorRole::text));
    EXPECT_FALSE(math[0].second.hasProperty(QTextFormat::BackgroundBrush));

    // Opening and closing delimiters may not share characters: a lone dollar cannot be both, and
    // three dollars cannot hold two pairs. Double dollars are refused as inline math, which leaves
    // them to displayMathSource.
    EXPECT_EQ(Builder::inlineMathSource(QStringLiteral("$x$")), QStringLiteral("x"));
    EXPECT_FALSE(Builder::inlineMathSource(QStringLiteral("$$x$$")));
    EXPECT_FALSE(Builder::inlineMathSource(QStringLiteral("$")));
    EXPECT_EQ(Builder::displayMathSource(QStringLiteral("$$x$$")), QStringLiteral("x"));
    EXPECT_FALSE(Builder::displayMathSource(QStringLiteral("$$$")));
    EXPECT_EQ(Builder::baseAttributes(VorixColorScheme::light),
        Builder::baseAttributes(VorixColorScheme::dark));
}

TEST(VorixRichBlockAttachment, EstimatesHeightsFromCounts)
{
    const auto estimate = [](const char* markdown, qreal width) {
        const auto runs = runsOf(markdown);
        return VorixRichBlockAttachment::estimatedHeight(runs, 0, int(runs.size()), width);
    };
    // Heights follow counts: the table of six rows is 84 taller than the one of two, 21 for each
    // added row. Heading and list share the flat value 100.
    const struct
    {
        const char* markdown;
        qreal width;
        qreal height;
    } cases[] = {
        { "```\na\nb\n```", 600, 80 },
        { "```\n```", 600, 63 },
        { "| a |\n|---|\n| 1 |", 600, 86 },
        { "| a |\n|---|\n| 1 |\n| 2 |\n| 3 |\n| 4 |\n| **5** `x` |", 600, 170 },
        { "$$x$$", 600, 60 },
        { "plain", 600, 22 },
        { "> 123456789012345678901234567890", 600, 34 },
        { "# heading", 600, 100 },
        { "- item", 600, 100 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimate(c.markdown, c.width), c.height) << c.markdown;
    // A long quote in a narrow view must allow for wrapping: 122 is 88 more than the short quote's
    // 34, four times the 22 of the plain paragraph.
    const QString quote200 = QStringLiteral("> ") + QStringLiteral("a").repeated(200);
    const auto runs = VorixMarkdown::flatten(*VorixMarkdown::parse(quote200));
    EXPECT_EQ(VorixRichBlockAttachment::estimatedHeight(runs, 0, int(runs.size()), 280), 122);
}

TEST(VorixNativeMarkdownRenderer, RebuildsForNewInputsMeasuresAndGuardsLinks)
{
    VorixNativeMarkdownRenderer view(QStringLiteral("# Title\n\ntext"), {}, VorixColorScheme::dark);
    EXPECT_EQ(view.buildCount(), 1);
    // The same text, id and scheme must not rebuild. The three calls after it change one input
    // each, first the id, then the scheme, then the text, which takes the count from 1 to 4.
    view.setContent(QStringLiteral("# Title\n\ntext"), {}, VorixColorScheme::dark);
    EXPECT_EQ(view.buildCount(), 1);
    view.setContent(
        QStringLiteral("# Title\n\ntext"), QStringLiteral("id"), VorixColorScheme::dark);
    view.setContent(
        QStringLiteral("# Title\n\ntext"), QStringLiteral("id"), VorixColorScheme::light);
    view.setContent(QStringLiteral("other"), QStringLiteral("id"), VorixColorScheme::light);
    EXPECT_EQ(view.buildCount(), 4);
    EXPECT_TRUE(view.textView()->isReadOnly());

    // A width that is not finite and positive yields no height, so callers have to test the
    // optional before using it.
    for (const qreal bad : { 0.0, -5.0, std::numeric_limits<qreal>::infinity(), std::nan("") })
        EXPECT_FALSE(view.measuredHeight(bad));
    const auto height = view.measuredHeight(300);
    ASSERT_TRUE(height);
    EXPECT_GT(*height, 0);

    EXPECT_EQ(VorixNativeMarkdownRenderer::markdownLinkURL(QStringLiteral("https://x.io")),
        QUrl(QStringLiteral("https://x.io")));
    EXPECT_FALSE(VorixNativeMarkdownRenderer::markdownLinkURL(QStringLiteral("not a link")));
    EXPECT_FALSE(VorixNativeMarkdownRenderer::markdownLinkURL(42));
    EXPECT_FALSE(
        VorixNativeMarkdownRenderer::openMarkdownLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(
        VorixNativeMarkdownRenderer::openMarkdownLink(QUrl(QStringLiteral("javascript:x"))));
    EXPECT_FALSE(VorixNativeMarkdownRenderer::openMarkdownLink(42));
}

TEST(VorixNativeMarkdownRenderer, ShowsEveryBlockKind)
{
    VorixNativeMarkdownRenderer view(
        QStringLiteral("# Native path\n\nA paragraph with **bold**, `code`, a "
                       "[link](https://example.com) and $x^2$.\n\n"
                       "- one\n- two\n\n1. first\n2. second\n\n> A quote with *emphasis*.\n\n"
                       "```json\n{\"a\": 1}\n```\n\n| a | b |\n|---|---|\n| 1 | 2 "
                       "|\n\n---\n\n$$\\frac{1}{2}$$\n\nEnd."));
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::centerBg));
    view.setPalette(palette);
    view.setAutoFillBackground(true);
    // The height is asked for the same width the view gets; at another width the text would wrap
    // differently and the height would not fit.
    view.resize(560, view.heightForWidth(560));
    view.show();
    VorixTest::saveScreenshot(&view, QStringLiteral("markdown-native-path"));
}
