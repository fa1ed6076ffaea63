#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownNode.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"

#include "support/EmojiTable.h"
#include "support/GraphemeBoundaries.h"
#include "support/JoinedPieces.h"
#include "support/LongReply.h"
#include "support/RandomMarkdown.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

using VorixMarkdown::Block;

namespace {

// The text with its expected cuts marked "¦" (the marks removed) and the marked positions.
std::pair<QString, QList<qsizetype>> unmark(const QString& marked)
{
    QString text;
    QList<qsizetype> cuts;
    for (QChar c : marked) {
        if (c == u'¦')
            cuts.append(text.size());
        else
            text += c;
    }
    return { text, cuts };
}

// Where the pieces after the first start, after checking that their stretches join to the text.
QList<qsizetype> starts(const QList<MarkdownPieces::Piece>& pieces, qsizetype size)
{
    QList<qsizetype> out;
    qsizetype from = 0;
    for (const MarkdownPieces::Piece& piece : pieces) {
        EXPECT_EQ(piece.from, from);
        EXPECT_GE(piece.to, piece.from);
        if (piece.from > 0)
            out.append(piece.from);
        from = piece.to;
    }
    EXPECT_EQ(from, size);
    return out;
}

// The top-level blocks of a text as the transcript reads it: comments taken out, then parsed.
std::vector<Block> wholeBlocks(const QString& text)
{
    const auto parsed = VorixMarkdown::parse(VorixMarkdown::withoutComments(text));
    return parsed ? parsed->root.children : std::vector<Block>();
}

// A block in a few lines, to show where two trees differ.
std::string treeOf(const Block& block, int depth = 0)
{
    QString out = QString(2 * depth, u' ') + QString::number(int(block.kind))
        + (block.tight ? QStringLiteral(" tight") : QString()) + QStringLiteral(" level ")
        + QString::number(block.level);
    for (const auto& span : block.spans)
        out += QStringLiteral(" [") + span.text + QLatin1Char('|') + span.link + QLatin1Char(']');
    if (!block.code.isEmpty())
        out += QStringLiteral(" code ") + block.code;
    std::string text = out.toStdString() + "\n";
    for (const Block& child : block.children)
        text += treeOf(child, depth + 1);
    return text;
}

// Whether the pieces of a text, joined, are the text's blocks read whole; says where not.
::testing::AssertionResult joinToTheWhole(const QString& text, qsizetype pieceLength)
{
    const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, pieceLength);
    qsizetype from = 0;
    for (const MarkdownPieces::Piece& piece : pieces) {
        if (piece.from != from || piece.to < piece.from)
            return ::testing::AssertionFailure()
                << "a stretch at " << piece.from << " after " << from;
        from = piece.to;
    }
    if (from != text.size())
        return ::testing::AssertionFailure() << "the stretches end at " << from;
    const auto joined = VorixTest::joinedBlocks(pieces);
    if (!joined)
        return ::testing::AssertionFailure() << "the pieces do not fit together";
    const std::vector<Block> whole = wholeBlocks(text);
    std::size_t same = 0;
    while (same < joined->size() && same < whole.size() && (*joined)[same] == whole[same])
        ++same;
    if (same == joined->size() && same == whole.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << pieces.size() << " pieces; top-level block " << same << " differs\njoined:\n"
        << (same < joined->size() ? treeOf((*joined)[same]) : "(none)") << "whole:\n"
        << (same < whole.size() ? treeOf(whole[same]) : "(none)");
}

} // namespace

// A piece starts at the first written line after the blank line that ends what stands above it,
// or else on its first block's line. With a share of one character, every block, every item and
// every block of an item or a quote, and every line of code, is a piece of its own.
TEST(MarkdownPieces, APieceStartsWhereItsFirstBlockIsWritten)
{
    const struct
    {
        const char* name;
        const char* marked;
    } cases[] = {
        { "paragraphs", "para one\n\n¦para two\n\n¦para three\n" },
        { "CRLF", "para one\r\n\r\n¦para two\r\n\r\n¦para three\r\n" },
        { "a fence opens its piece, code is cut between its lines",
            "intro text\n\n¦```\ncode\n¦\n¦not a cut\n```\n\n¦after\n" },
        { "blank lines inside code", "intro text\n\n¦```python\n\n¦x = 1\n```\n\n¦after\n" },
        { "without blank lines, at the block's first text",
            "intro text\n```\n¦code\n```\n¦after\n" },
        { "display formulas", "intro text\n\n¦$$\nx\ny\n$$\n\n¦after math\n\n¦next\n" },
        { "lists and their items' blocks",
            "intro text\n\n¦- item\n\n¦  more\n\n¦1. one\n\n¦2) two\n\n¦after\n" },
        { "quotes", "intro text\n\n¦> quoted\n\n¦> again\n\n¦after quote\n\n¦next\n" },
        { "inside a quote", "> quoted one\n>\n¦> quoted two\n¦> - item\n¦> - item two\n" },
        { "tables", "intro text\n\n¦| a | b |\n|---|---|\n| 1 | 2 |\n\n¦after table\n" },
        { "headings", "intro text\n\n¦# Title\n\n¦body under title\n" },
        { "setext headings", "Heading one\n===\n¦Heading two\n===\n¦Heading three\n" },
        { "rules", "intro text\n\n¦---\n\n¦after rule\n\n¦***\n" },
        { "a comment stays with the text above",
            "intro text\n\n<!-- note\n\nstill comment -->\n\n¦after comment\n\n¦next\n" },
        { "a lone comment opener is text", "intro <!-- text\n\n¦more\n" },
        { "a definition starts no block", "intro text\n\n¦[x]: https://a\n\nthird [x]\n" },
        { "nested items",
            "- Findings\n¦    - point one\n¦    - point two\n¦10. Next\n¦    1. sub one\n"
            "¦    2. sub two\n" },
        { "empty items", "1. \n¦2.\n¦3.\n¦4.\n" },
        { "indented code", "text\n\n¦    indented\n¦\n¦    code\n\n¦after\n" },
    };
    for (const auto& c : cases) {
        const auto [text, expected] = unmark(QString::fromUtf8(c.marked));
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, 1);
        EXPECT_EQ(starts(pieces, text.size()), expected) << c.name;
        EXPECT_TRUE(joinToTheWhole(text, 1)) << c.name;
    }
    // A text whose cost is under two pieces' (its characters, and its lines) stays one piece.
    EXPECT_EQ(MarkdownPieces::pieces(QStringLiteral("para one para two"), 10).size(), 1);
}

namespace {

// Replies that hold what once had them cut inside a block, or never cut: a pair of dollar signs in
// prose, a comment opener that nothing closes, lines that look like raw HTML, among the blocks
// of generated replies.
QString replyWithLookalikes(QRandomGenerator& random, qsizetype length)
{
    static const char* const lookalikes[] = {
        "In LaTeX, wrap display math in $$ signs.\n",
        "An HTML comment opens with `<!--`.\n",
        "<pre> keeps the spaces,\n<script> runs code.\n",
        "$$\n\\sum_k a_k\n$$\n",
        "<style>\n\np { margin: 0 }\n</style>\n",
        "Prices: $5 and $10.\n",
        "$$ alone\n",
        "- Findings\n  - point one\n  - point two\n  - point three\n  - point four\n"
        "  - point five\n  - point six\n  - point seven\n  - point eight\n",
        "> A quote\n> that goes on\n>\n> - with a list\n>   - and a sub-item\n> - and more\n",
    };
    QString text;
    while (text.size() < length) {
        if (random.bounded(3) == 0)
            text += QString::fromUtf8(lookalikes[random.bounded(int(std::size(lookalikes)))])
                + QLatin1Char('\n');
        else
            text += VorixTest::randomMarkdownReply(random, 150);
    }
    return text;
}

} // namespace

// Whatever the reply and the share, its pieces tile its text and, joined, are the reply read
// whole: every block is in one piece or cut into parts that go on from each other.
TEST(MarkdownPieces, JoinedThePiecesAreTheReplyReadWhole)
{
    int pieces = 0;
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        const QString text = seed % 2 ? VorixTest::randomMarkdownReply(random, 6000)
                                      : replyWithLookalikes(random, 6000);
        for (const qsizetype share : { 1, 40, 250 }) {
            ASSERT_TRUE(joinToTheWhole(text, share)) << "seed " << seed << " share " << share;
            pieces += int(MarkdownPieces::pieces(text, share).size());
        }
    }
    EXPECT_GT(pieces, 2000);
}

// A long reply is read in parts where it can be cut (partEnds): between blocks at the margin, and
// inside a long quote, list or item whose lines show what goes on in it. Lines of every kind that
// could go on across such a cut, or reach over it, are strewn between those that make one. (Not
// a heading in a list item before a blank line, nor two blank lines in a row: where the parser
// ends a list item then depends on where it stands in its input, parts or not.)
TEST(MarkdownPieces, RepliesReadInPartsAreTheRepliesReadWhole)
{
    static const char* const lines[] = { "> - 1. * nested item", "> - item", "> * other item",
        "- item", "- item", "* other item", "+ item", "1. numbered", "> quoted", "> quoted", ">",
        "> ", "", "", "", "# heading", "Heading", "===", "---", "***", "- - -", "text", "more text",
        "  indented text", "    code", "```", "~~~", "> ```", "- ```", "  ```", "| a | b |",
        "|---|---|", ">> deeper", "> > deeper", "> - > quoted in an item", "lazy line",
        "\t- tabbed", ">\ttabbed", "> -", "- ", "> # heading", "-", "=",
        "\n> - a\n> - b\n> - c\n> - d", "\n- a\n- b\n- c\n- d", "\n> a\n>\n> b\n>\n> c\n>\n> d",
        "\n- The answer:\n\n  one\n\n  two\n\n  - sub\n\n  [ ] box\n\n  three\n\n  four",
        "  [x] box", "  - sub" };
    int carried = 0;
    int cut = 0;
    for (quint32 seed = 1; seed <= 2000; ++seed) {
        QRandomGenerator random(seed);
        QString text;
        const int count = 10 + random.bounded(70);
        for (int i = 0; i < count; ++i) {
            // Runs of one kind of line, as long replies have them; fenced code, after which
            // nothing is cut, in a quarter of the replies.
            const char* line = lines[random.bounded(int(std::size(lines)))];
            if (seed % 4 != 0 && (std::strstr(line, "```") || std::strstr(line, "~~~")))
                continue;
            for (int repeat = random.bounded(4) == 0 ? 1 + random.bounded(8) : 1; repeat > 0;
                 --repeat) {
                if (!*line && text.endsWith(QStringLiteral("\n\n")))
                    break;
                text += QString::fromUtf8(line) + QLatin1Char('\n');
            }
        }
        const auto whole = VorixMarkdown::parse(text, text.size() + 1);
        for (const qsizetype partLength : { 4, 32 }) {
            const auto parts = VorixMarkdown::parse(text, partLength);
            ASSERT_TRUE(parts && whole) << "seed " << seed << ", parts of " << partLength << "\n"
                                        << text.toStdString();
            ASSERT_TRUE(parts->root == whole->root)
                << "seed " << seed << ", parts of " << partLength << "\n"
                << text.toStdString();
        }
        // Each part knows the line it starts on.
        qsizetype at = 0;
        int line = 0;
        for (const VorixMarkdown::PartEnd& end : VorixMarkdown::partEnds(text, 4)) {
            if (end.at == text.size())
                break;
            for (; at < end.at; ++line)
                at = VorixMarkdown::nextLineStart(text, at);
            ASSERT_EQ(end.line, line) << "seed " << seed;
            ++cut;
            carried += end.carried > 0;
        }
    }
    // The cases cover both kinds of cut.
    EXPECT_GT(cut, 1000);
    EXPECT_GT(carried, 200);
}

// Blocks too big for a piece are cut inside: a quote between its blocks, a list between its
// items, an item between its blocks, code between its lines. The piece after such a cut goes on
// with the same list, numbered from the item it holds first, with an item whose marker is above,
// or with the rest of the quote or the code; the first part of the code copies all of it.
TEST(MarkdownPieces, BlocksTooBigForAPieceAreCutInside)
{
    QString quote;
    for (int i = 0; i < 40; ++i)
        quote
            += QStringLiteral("> Paragraph %1 of a long quote, with some words in it.\n>\n").arg(i);
    QString underOneBullet = QStringLiteral("- The whole answer:\n\n");
    for (int i = 0; i < 40; ++i)
        underOneBullet
            += QStringLiteral("  Paragraph %1 of the answer, with some words.\n\n").arg(i);
    QString numbered;
    for (int i = 1; i <= 60; ++i)
        numbered += QStringLiteral("%1. step %1 of the plan\n").arg(i);
    QString code = QStringLiteral("```cpp\n");
    for (int i = 0; i < 200; ++i)
        code += QStringLiteral("int value%1 = compute(%1);\n").arg(i);
    code += QStringLiteral("```\n");
    // One paragraph past the bounds of a styled one, shown as written: cut between its words.
    const QString words = QStringLiteral("word and http://example.com/a ").repeated(1000);

    for (const QString& text : { quote, underOneBullet, numbered, code, words }) {
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, 400);
        ASSERT_GE(pieces.size(), 4) << text.left(40).toStdString();
        EXPECT_TRUE(joinToTheWhole(text, 400)) << text.left(40).toStdString();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const auto parsed = pieces[i].parsed();
            const std::vector<Block>& blocks = parsed->root.children;
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_TRUE(blocks.front().continued) << i;
            EXPECT_EQ(blocks.front().continues, i + 1 < pieces.size()) << i;
            ASSERT_TRUE(parsed->above) << "what stands above the piece";
        }
    }
    // The numbered list goes on with its own numbers.
    const QList<MarkdownPieces::Piece> steps = MarkdownPieces::pieces(numbered, 400);
    int next = 1;
    for (const MarkdownPieces::Piece& piece : steps) {
        const auto parsed = piece.parsed();
        const Block& list = parsed->root.children.front();
        EXPECT_EQ(list.level, next);
        next += int(list.children.size());
    }
    EXPECT_EQ(next, 61);
    // One item holds the whole answer: the pieces after the first go on inside it, its marker
    // above them.
    const QList<MarkdownPieces::Piece> answer = MarkdownPieces::pieces(underOneBullet, 400);
    for (qsizetype i = 1; i < answer.size(); ++i)
        EXPECT_TRUE(answer[i].parsed()->root.children.front().children.front().continued);
    // The code goes on with its lines, each part knowing whether another follows.
    const QList<MarkdownPieces::Piece> parts = MarkdownPieces::pieces(code, 400);
    const auto firstPart = parts.front().parsed();
    QString joined = firstPart->root.children.front().code;
    EXPECT_EQ(firstPart->root.children.front().language, QStringLiteral("cpp"));
    EXPECT_FALSE(MarkdownPieces::codeGoingOn(parts.front().packed));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const auto part = MarkdownPieces::codeGoingOn(parts[i].packed);
        ASSERT_TRUE(part);
        joined += QLatin1Char('\n') + part->first;
        EXPECT_EQ(part->second, i + 1 < parts.size());
    }
    EXPECT_EQ(joined, wholeBlocks(code).front().code);
}

namespace {

// The characters a piece shows: its text and its code.
qsizetype shownCharacters(const Block& block)
{
    qsizetype count = block.code.size();
    for (const VorixMarkdown::Span& span : block.spans)
        count += span.text.size();
    for (const Block& child : block.children)
        count += shownCharacters(child);
    return count;
}

// The most characters any one leaf block of a piece shows (a paragraph, a table): what a piece
// may hold beyond its share when a block bigger than a share cannot be cut.
qsizetype largestLeaf(const Block& block)
{
    if (block.children.empty() || block.kind == Block::Kind::Table)
        return shownCharacters(block);
    qsizetype largest = 0;
    for (const Block& child : block.children)
        largest = std::max(largest, largestLeaf(child));
    return largest;
}

} // namespace

// A table bigger than two shares is cut between its rows: each piece holds about a share of its
// cells (the header with the first row under it), repeats nothing of the piece above, and tells
// where its rows stand in the table; joined, the pieces are the table, the rows past its bounds
// kept as text after them. Short replies of many blocks are cut like long ones.
TEST(MarkdownPieces, TablesAndShortRepliesOfManyBlocksAreCut)
{
    const auto table = [](int columns, int rows, const QString& cell, int extraRows = 0) {
        QString text = QStringLiteral("Intro.\n\n|") + QStringLiteral(" head |").repeated(columns)
            + QStringLiteral("\n|") + QStringLiteral("---|").repeated(columns) + u'\n';
        for (int r = 0; r < rows + extraRows; ++r) {
            text += u'|';
            for (int c = 0; c < columns; ++c)
                text += QLatin1Char(' ') + cell.arg(r * columns + c) + QStringLiteral(" |");
            text += u'\n';
        }
        return text + QStringLiteral("\nAfter the table.\n");
    };
    const QString longCell = QStringLiteral("%1 ") + QStringLiteral("word ").repeated(97);
    const struct
    {
        const char* name;
        QString text;
        int rows; // the body rows kept as blocks
    } cases[] = {
        { "4 x 150, long cells", table(4, 150, longCell), 149 },
        { "20 x 30, long cells", table(20, 30, longCell), 29 },
        { "10 x 200, short cells, rows past the bounds as text",
            table(10, 200, QStringLiteral("%1.25"), 300), 59 },
        { "in a list item",
            QStringLiteral("- item\n\n")
                + table(4, 60, longCell).replace(QStringLiteral("\n"), QStringLiteral("\n  ")),
            60 },
    };
    for (const auto& c : cases) {
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(c.text, 6000);
        EXPECT_TRUE(joinToTheWhole(c.text, 6000)) << c.name;
        int bodyRows = 0;
        int parts = 0;
        for (const MarkdownPieces::Piece& piece : pieces) {
            const auto parsed = piece.parsed();
            ASSERT_TRUE(parsed) << c.name;
            // The table, in the list item or not.
            const Block* found = nullptr;
            for (const Block* block = &parsed->root; block && !found;) {
                const Block* next = nullptr;
                for (const Block& child : block->children) {
                    if (child.kind == Block::Kind::Table)
                        found = &child;
                    else if (!child.children.empty() && child.kind != Block::Kind::TableRow)
                        next = &child;
                }
                block = next;
            }
            if (!found)
                continue;
            ++parts;
            qsizetype cellText = 0;
            // The header row first, in a part after the first only to name the columns.
            for (const Block& row : found->children) {
                EXPECT_EQ(row.header, &row == &found->children.front()) << c.name;
                bodyRows += row.header ? 0 : 1;
                if (!row.header || parts == 1)
                    cellText += shownCharacters(row);
            }
            if (parts > 1 && !found->children.empty()) {
                EXPECT_TRUE(found->continued) << c.name;
                EXPECT_EQ(found->level, bodyRows - int(found->children.size()) + 2) << c.name;
            }
            // A piece's grid holds about a share of text, or its one row (with the header).
            EXPECT_TRUE(cellText <= 6000 || found->children.size() <= 2)
                << c.name << ": " << cellText << " characters in " << found->children.size()
                << " rows";
        }
        EXPECT_EQ(bodyRows, c.rows) << c.name;
        EXPECT_GE(parts, 4) << c.name;
    }

    // A table whose rows past its bounds the parser hands on as text in parts, the last of them
    // empty, read at every length it streams through: its rows kept as text join as written.
    QString rowsAsText = QStringLiteral("| a | b |\n|---|---|\n");
    const QString unit = QStringLiteral("a cell with `co_{1}+x_{2}}{yde` and words");
    for (int i = 0; i < 481; ++i)
        rowsAsText
            += QStringLiteral("| ") + unit + QStringLiteral(" | ") + unit + QStringLiteral(" |\n");
    for (qsizetype length = 0;;
         length = std::min(length + (rowsAsText.size() + 7) / 3, rowsAsText.size())) {
        EXPECT_TRUE(joinToTheWhole(rowsAsText.left(length), 2000)) << length;
        if (length == rowsAsText.size())
            break;
    }

    // A short reply of thousands of headings costs more than a long one of prose: it is cut too.
    const QString headings = QStringLiteral("# x\n").repeated(2999);
    ASSERT_LT(headings.size(), 2 * 6000);
    EXPECT_TRUE(MarkdownPieces::cutIntoPieces(headings));
    EXPECT_GE(MarkdownPieces::pieces(headings).size(), 4);
    EXPECT_TRUE(joinToTheWhole(headings, 6000));
    // A short reply of a few paragraphs is not.
    EXPECT_FALSE(MarkdownPieces::cutIntoPieces(VorixTest::longMarkdownReply(8000)));

    // Nor is a short one of a few emoji; one of many costs as much as a long reply, however its
    // emoji stand (each table shape, paragraphs), and is cut too.
    for (const auto& [shape, name] : VorixTest::emojiTableShapes()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(MarkdownPieces::cutIntoPieces(VorixTest::emojiTable(120, shape)));
        const QString many = VorixTest::emojiTable(1200, shape);
        ASSERT_LT(many.size(), 2 * 6000);
        EXPECT_TRUE(MarkdownPieces::cutIntoPieces(many));
        EXPECT_GE(MarkdownPieces::pieces(many).size(), 4);
        EXPECT_TRUE(joinToTheWhole(many, 6000));
    }
}

// A reply cut into longer pieces than usual (the worker does so for a reply of a hundred
// megabytes, so that it is not thousands of rows too many) keeps pieces of the usual length near
// its end, where it is read as it comes; joined, its pieces are the reply.
TEST(MarkdownPieces, LongerPiecesKeepTheUsualOnesNearTheEnd)
{
    const QString text = VorixTest::longMarkdownReply(400 * 1024);
    const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, 24000);
    EXPECT_TRUE(joinToTheWhole(text, 24000));
    ASSERT_GE(pieces.size(), 12);
    qsizetype longest = 0;
    for (qsizetype i = 0; i + 12 < pieces.size(); ++i)
        longest = std::max(longest, pieces[i].to - pieces[i].from);
    EXPECT_GT(longest, 2 * MarkdownPieces::defaultPieceLength);
    for (qsizetype i = pieces.size() - 8; i < pieces.size(); ++i)
        EXPECT_LE(pieces[i].to - pieces[i].from, 2 * MarkdownPieces::defaultPieceLength) << i;
}

// No piece of a long reply of any kind holds much more than its share beyond its largest block
// that cannot be cut: no row costs more than a few screens' layout.
TEST(MarkdownPieces, NoPieceHoldsMuchMoreThanItsShare)
{
    constexpr qsizetype pieceLength = 200;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        QRandomGenerator random(seed);
        const QString text = VorixTest::randomMarkdownReply(random, 40 * pieceLength);
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, pieceLength);
        ASSERT_GE(pieces.size(), 5) << "seed " << seed;
        for (const MarkdownPieces::Piece& piece : pieces) {
            const auto parsed = piece.parsed();
            const Block& root = parsed->root;
            EXPECT_LE(shownCharacters(root) - largestLeaf(root), 2 * pieceLength)
                << "seed " << seed << " piece at " << piece.from << ": "
                << text.mid(piece.from, piece.to - piece.from).toStdString();
        }
    }
}

// A reference resolves in every piece as in the whole reply, wherever its definition stands.
TEST(MarkdownPieces, ReferencesResolveInEveryPiece)
{
    QString text = QStringLiteral("Intro with [the docs][Docs] and [broken].\n\n");
    text += QStringLiteral("Filler paragraph of prose.\n\n").repeated(10);
    text += QStringLiteral("Last one uses [Docs] again.\n\n[docs]: https://example.com/docs\n\n"
                           "[DOCS]: https://example.com/second\n\n[broken]: <https://a\n");
    const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, 60);
    ASSERT_GE(pieces.size(), 3);
    QStringList links;
    for (const MarkdownPieces::Piece& piece : pieces) {
        const auto parsed = piece.parsed();
        for (const Block& block : parsed->root.children)
            for (const VorixMarkdown::Span& span : block.spans)
                if (!span.link.isEmpty())
                    links.append(span.text + QLatin1Char('=') + span.link);
    }
    EXPECT_EQ(links,
        QStringList({ QStringLiteral("the docs=https://example.com/docs"),
            QStringLiteral("Docs=https://example.com/docs") }));
    EXPECT_TRUE(joinToTheWhole(text, 60));
}

// A comment closed after several cuts, streamed in small deltas and grown in one: the pieces of
// every text are its blocks. (The cutter that kept its cuts from one text to the next once read a
// piece such a comment had taken out, after it was gone.)
TEST(MarkdownPieces, ACommentClosedAfterSeveralCutsLeavesNoPieceBehind)
{
    const QString text = QStringLiteral(
        "- [ ] beta\n```python\n> > item item item\n<!-- c -->\nwrap in $$ signs\n```\r\n"
        "e\u0301\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467\r\n- [x]\n"
        "> - note note delta\n# item item\n- [ ] alpha\r\na | b\n\n$x$ and $$y$$\n"
        "> ``` &amp; &#0; &#x1F600; <!--\n---\r\n<div> \u202Edelta\n# - > row beta beta\n\n"
        "http://e.com \"t\"\n\n\n***\n|\r\n<!-- c --> \\begin{alig");
    ASSERT_EQ(text.size(), 278);
    for (qsizetype pieceLength = 32; pieceLength <= 96; pieceLength += 8) {
        for (qsizetype chunk = 1; chunk <= 3; ++chunk) {
            for (qsizetype length = 0;; length = std::min(length + chunk, text.size())) {
                ASSERT_TRUE(joinToTheWhole(text.left(length), pieceLength))
                    << "piece length " << pieceLength << " length " << length;
                if (length == text.size())
                    break;
            }
        }
    }
    MarkdownPieces::pieces(text.left(265), 72);
    EXPECT_TRUE(joinToTheWhole(text, 72));
}

// Until its pieces are made, a long reply shows as its text cut at lines: about a piece apart
// near its end, where it opens, and four pieces apart before (each cut reads a page of the text),
// every piece still quick to lay out when scrolled to.
TEST(MarkdownPieces, UnparsedTheTextIsCutAtLines)
{
    for (const int bytes : { 60 * 1024, 2 << 20 }) {
        const QString text = VorixTest::longMarkdownReply(bytes);
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::lines(text, 6000);
        const QList<qsizetype> at = starts(pieces, text.size());
        ASSERT_GE(at.size(), 8) << bytes;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(pieces[i].plain && pieces[i].packed.isEmpty());
            EXPECT_LE(pieces[i].to - pieces[i].from, i + 4 >= pieces.size() ? 12000 : 30000)
                << bytes << " piece " << i;
            if (i > 0) {
                EXPECT_EQ(text[pieces[i].from - 1], u'\n');
            }
        }
        if (bytes > 1 << 20) {
            EXPECT_LT(pieces.size(), text.size() / 20000) << "far from the end, fewer pieces";
        }
    }
    // A line longer than a piece is cut inside, never in a surrogate pair.
    const QString emoji = QStringLiteral("\U0001F600").repeated(20000);
    for (const MarkdownPieces::Piece& piece : MarkdownPieces::lines(emoji, 6000))
        EXPECT_FALSE(emoji[piece.from].isLowSurrogate());
}

// A worker destroyed in the middle of a cut (the application quits) stops the cut where it
// stands: its destruction returns long before the text could have been read to its end.
TEST(MarkdownPieceWorker, StopsTheCutUnderWayWhenDestroyed)
{
    MarkdownPieceWorker::shared().waitUntilIdle(600000);
    const QString text
        = QStringLiteral("A paragraph of a reply of megabytes, one of many.\n\n").repeated(600000);
    const qsizetype before = MarkdownPieceWorker::charactersRead();
    auto worker = std::make_unique<MarkdownPieceWorker>();
    worker->pieces(QStringLiteral("huge"), text);
    // Until the cut read its first part.
    QElapsedTimer waited;
    waited.start();
    while (MarkdownPieceWorker::charactersRead() == before && waited.elapsed() < 120000)
        QThread::msleep(1);
    ASSERT_GT(MarkdownPieceWorker::charactersRead(), before);
    worker.reset();
    EXPECT_LT(MarkdownPieceWorker::charactersRead() - before, text.size());
}

namespace {

// The paragraph texts of a one-paragraph reply's pieces, in order.
QStringList paragraphParts(const QList<MarkdownPieces::Piece>& pieces)
{
    QStringList parts;
    for (const MarkdownPieces::Piece& piece : pieces) {
        const auto parsed = piece.parsed();
        const Block* block = parsed && parsed->root.children.size() == 1
            ? &parsed->root.children.front()
            : nullptr;
        parts.append(block && block->kind == Block::Kind::Paragraph
                ? VorixMarkdown::plainText(block->spans, 0, block->spans.size())
                : QStringLiteral("(not one paragraph)"));
    }
    return parts;
}

} // namespace

// A paragraph past the bounds of a styled one is shown as written, dealt to pieces as parts of
// its text: each character in exactly one part, in order, a formula whole, every cut between two
// graphemes (never a halant from its consonant, nor a flag or a tag sequence in two). Unparsed,
// such a line is cut between graphemes too. (Once a formula was counted into a part without
// checking the room left, and the text after it went into two parts, read from before its
// start.)
TEST(MarkdownPieces, ALongParagraphIsCutBetweenGraphemesAndShowsEachCharacterOnce)
{
    QStringList prices;
    for (int i = 0; i < 3000; ++i)
        prices.append(QStringLiteral("$5 and $10"));
    const QString formula = QStringLiteral("$\\frac{x_{1}+x_{2}}{y_{1}+y_{2}}$.");
    const QString hindi = QStringLiteral("नमस्ते दुनिया, यह एक लंबा अनुच्छेद है जिसमें हर शब्द के "
                                         "बाद एक स्थान है। ");
    const QString flags = QStringLiteral("🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067"
                                         "\U000E007F🏴\U000E0067\U000E0062\U000E0073\U000E0063"
                                         "\U000E0074\U000E007F🇩🇪🇫🇷🇯🇵");
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        { "prices", prices.join(u' ') },
        { "formulas", formula.repeated(1000) },
        { "a formula a line", (formula + QLatin1Char('\n')).repeated(1000) },
        { "hindi", hindi.repeated(30000 / hindi.size() + 1).left(30000) },
        { "hindi without spaces", QStringLiteral("नमस्ते").repeated(5000) },
        { "flags", flags.repeated(1000) },
        { "flags after hindi", (QStringLiteral("नमस्ते") + flags).repeated(800) },
        { "marks after styled letters", QStringLiteral("*e*\u0301 ").repeated(6000) },
    };
    for (const auto& c : cases) {
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(c.text, 6000);
        ASSERT_GE(pieces.size(), 2) << c.name;
        EXPECT_TRUE(joinToTheWhole(c.text, 6000)) << c.name;
        const QStringList parts = paragraphParts(pieces);
        const std::vector<Block> whole = wholeBlocks(c.text);
        ASSERT_EQ(whole.size(), 1u) << c.name;
        const QString paragraph
            = VorixMarkdown::plainText(whole.front().spans, 0, whole.front().spans.size());
        EXPECT_EQ(parts.join(QString()), paragraph) << c.name;
        const std::vector<bool> boundary = VorixTest::graphemeBoundaries(paragraph);
        qsizetype at = 0;
        for (const QString& part : parts) {
            EXPECT_TRUE(at > paragraph.size() || boundary[std::size_t(at)])
                << c.name << ": a part starts inside a grapheme at " << at << ": "
                << paragraph.mid(at - 8, 16).toStdString();
            at += part.size();
        }
        // Unparsed yet, the text is cut at lines, and inside a line between graphemes.
        const std::vector<bool> inText = VorixTest::graphemeBoundaries(c.text);
        const QList<MarkdownPieces::Piece> lines = MarkdownPieces::lines(c.text, 6000);
        EXPECT_GE(starts(lines, c.text.size()).size(), 2) << c.name;
        for (const MarkdownPieces::Piece& piece : lines)
            EXPECT_TRUE(inText[std::size_t(piece.from)])
                << c.name << ": a line cut inside a grapheme at " << piece.from << ": "
                << c.text.mid(piece.from - 8, 16).toStdString();
    }
}

// A reply cut into pieces, then given as another text of it that is not that text plus more
// (edits of every kind and place: a stretch taken out, put in or changed, line ends written
// "\r\n" or back, the ends trimmed): until the new text is cut, its pieces are those of before
// carried over, each showing a parse (never the text as written), joined the whole new text;
// once cut, they are the new text's own, as a fresh cut makes them.
// A short reply dear to lay out (a table of emoji) shows its own pieces from the first time it is
// asked for, never its text as written until the worker comes to it; so does every text it grows
// into while it streams.
TEST(MarkdownPieceWorker, AShortReplyDearToLayOutIsCutAtOnce)
{
    MarkdownPieceWorker worker;
    const QString table = VorixTest::emojiTable(1200, VorixTest::EmojiTableShape::spaced);
    for (const qsizetype length : { table.size() / 2, table.size() * 3 / 4, table.size() }) {
        const QString text = table.left(length);
        ASSERT_TRUE(MarkdownPieces::cutIntoPieces(text));
        bool made = false;
        const QList<MarkdownPieces::Piece> shown = worker.pieces(QStringLiteral("r"), text, &made);
        EXPECT_TRUE(made) << length;
        EXPECT_EQ(shown, MarkdownPieces::pieces(text)) << length;
        EXPECT_GE(shown.size(), 2) << length;
    }
}

TEST(MarkdownPieceWorker, ATextNotTheOldPlusMoreShowsTheOldPiecesUntilItsOwnCome)
{
    QRandomGenerator random(94);
    const QString base = VorixTest::longMarkdownReply(60 * 1024);
    const auto edited = [&random](QString text, int kind) {
        const qsizetype at = random.bounded(int(text.size()));
        const qsizetype length = std::min<qsizetype>(random.bounded(1, 3000), text.size() - at);
        switch (kind) {
        case 0:
            return text.remove(at, length);
        case 1:
            return text.insert(at, QStringLiteral("inserted words\n\n"));
        case 2:
            return text.replace(at, length, QString(length, QLatin1Char('x')));
        case 3:
            return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        case 4:
            return text.trimmed();
        default:
            return text.remove(0, length);
        }
    };
    MarkdownPieceWorker worker;
    QString text = base;
    worker.pieces(QStringLiteral("r"), text);
    ASSERT_TRUE(worker.waitUntilIdle(120000));
    for (int step = 0; step < 24; ++step) {
        const int kind = step % 6;
        SCOPED_TRACE(::testing::Message() << "step " << step << ", edit " << kind);
        text = edited(text, kind);
        // Under the same key (loaded again) or another (the stored copy of a streamed reply).
        const QString key
            = step % 4 == 3 ? QStringLiteral("copy%1").arg(step) : QStringLiteral("r");
        bool made = true;
        const QList<MarkdownPieces::Piece> shown = worker.pieces(key, text, &made);
        if (!made) {
            qsizetype at = 0;
            for (const MarkdownPieces::Piece& piece : shown) {
                ASSERT_EQ(piece.from, at);
                ASSERT_GT(piece.to, piece.from);
                ASSERT_FALSE(piece.plain) << "piece at " << piece.from << " shown as written";
                at = piece.to;
            }
            ASSERT_EQ(at, text.size());
        }
        ASSERT_TRUE(worker.waitUntilIdle(120000));
        EXPECT_EQ(worker.pieces(key, text, &made), MarkdownPieces::pieces(text));
        EXPECT_TRUE(made);
        if (key != QStringLiteral("r"))
            worker.pieces(QStringLiteral("r"), text);
        ASSERT_TRUE(worker.waitUntilIdle(120000));
    }
}
