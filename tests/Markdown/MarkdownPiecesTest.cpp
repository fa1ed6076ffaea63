#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownParser.h"
#include "VorixUI/Chat/TranscriptBody.h"

#include "support/RandomMarkdown.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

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

} // namespace

TEST(MarkdownPieces, CutsFallOnlyWhereTheParsedTextStartsABlock)
{
    const struct
    {
        const char* name;
        const char* marked;
    } cases[] = {
        { "paragraphs", "para one\n\n¦para two\n\n¦para three\n" },
        { "CRLF", "para one\r\n\r\n¦para two\r\n\r\n¦para three\r\n" },
        { "a line still being written is no cut", "para one\n\npara two" },
        { "the piece before a cut is long enough", "a\n\nb\n\n¦c\n\nd\n\n¦e\n" },
        { "before and after fenced code, never inside",
            "intro text\n\n¦```\ncode\n\nnot a cut\n```\n\n¦after\n" },
        { "a fence closes only with its own mark and length",
            "intro text\n\n¦~~~~\n~~~\n\ninside\n```\n\nstill\n~~~~~\n\n¦after\n" },
        { "a fence with an info string", "intro text\n\n¦```python\n\nx = 1\n```\n\n¦after\n" },
        { "a display formula leaves space below it",
            "intro text\n\n¦$$\nx\ny\n$$\n\nafter math\n\n¦next\n" },
        { "a lone pair of dollar signs is text",
            "Wrap it in $$ signs.\n\n¦$$\nx = 1\n$$\n\nafter\n\n¦next\n" },
        { "dollar signs do not span blank lines",
            "intro text\n\n¦$$\nx\n\n¦y\n$$\n\n¦after math\n\n¦next\n" },
        { "lists",
            "intro text\n\n- item\n\n  more\n\n1. one\n\n2) two\n\n* star\n\n+ plus\n\n¦after\n" },
        { "quotes leave space below them",
            "intro text\n\n¦> quoted\n\n> again\n\nafter quote\n\n¦next\n" },
        { "tables leave space below them but for a table",
            "intro text\n\n¦| a | b |\n|---|---|\n| 1 | 2 |\n\nafter table\n\n¦next\n" },
        { "tables one under another", "| a |\n|---|\n| 1 |\n\n¦| b |\n|---|\n| 2 |\n\n| c |\n" },
        { "a heading leaves no more space below than a paragraph asks above",
            "intro text\n\n¦# Title\n\n¦body under title\n\n¦more\n" },
        { "setext headings", "intro text\n\n¦Title\n===\n\n¦body\n\n¦next\n" },
        { "headings one under another", "Heading one\n===\n¦Heading two\n===\n¦Heading three\n" },
        { "thematic breaks", "intro text\n\n---\n\nafter rule\n\n¦next\n" },
        { "indented code", "intro text\n\n¦    code\n\n    more code\n\n¦after\n" },
        { "HTML comments are taken out first",
            "intro text\n\n<!-- note\n\nstill comment -->\n\n¦after comment\n\n¦next\n" },
        { "a lone comment opener is text", "intro <!-- text\n\n¦more\n\n¦next\n" },
        { "raw HTML is text", "intro text\n\n¦<pre>\n\n¦kept\n</pre>\n\n¦after\n\n¦next\n" },
        { "a link reference definition starts no block",
            "intro text\n\n¦second\n\n¦third [x]\n\n[x]: https://a\n" },
        { "a definition inside a quote", "intro text\n\n¦second\n\n> [x]: https://a\n\nthird\n" },
        { "a list between its items", "- one\n¦- two\n¦- three\n" },
        { "a loose list between its items, once the part before reads loose",
            "- one\n\n- two\n\n¦- three\n" },
        { "a numbered list", "1. one\n¦2. two\n¦1. three\n4) four\n¦5) five\n" },
        { "no cut after an item that ends with space below it",
            "- one\n  > quoted\n- two\n¦- three\n" },
        { "another kind of marker starts another list", "- one\n* two\n¦* three\n" },
        { "a paragraph ends a list", "- one\n\n¦para\n- two\n¦- three\n" },
        { "an item whose first line holds no text", "- one\n¦-\n  two\n¦- three\n" },
        { "nothing inside a quote", "intro\n\n¦> - one\n> - two\n> - three\n" },
        { "a formula's dollar signs on a line of their own",
            "intro text\n\n¦$$\nx = 1\n$$ and more\n\n¦next\n" },
        { "text that may still become a link reference definition",
            "intro text\n\n¦[a link](https://a) here\n\n[x]:\n\n[y\nnext\n" },
    };
    for (const auto& c : cases) {
        auto [text, expected] = unmark(QString::fromUtf8(c.marked));
        // A line is cut before once the line after it is complete too: a text that ends with a
        // line break is read with one more, so that its last line may be cut before.
        if (text.endsWith(u'\n'))
            text += QLatin1Char('\n');
        EXPECT_EQ(MarkdownPieces::cutPoints(text, 4), expected) << c.name;
    }
    // A text under twice the piece length stays whole.
    EXPECT_TRUE(MarkdownPieces::cutPoints(QStringLiteral("para one\n\npara two\n"), 10).isEmpty());
    EXPECT_EQ(MarkdownPieces::cutPoints(QStringLiteral("para one\n\npara two\n\n"), 10),
        QList<qsizetype> { 10 });
}

// Items of a list nested in another list's item are cut between too; the piece after the cut
// is read with the items it stands in opened again, without their text, and a numbered list with
// an empty item numbered one before its first.
TEST(MarkdownPieces, NestedItemsAreCutWithTheItemsTheyStandIn)
{
    const QString text = QStringLiteral("- Findings\n    - point one\n    - point two\n"
                                        "10. Next\n    1. sub one\n    2. sub two\n\n");
    const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, 12);
    QStringList shown;
    for (const auto& piece : pieces)
        shown.append(
            piece.context + QLatin1Char('|') + text.mid(piece.from, piece.to - piece.from));
    EXPECT_EQ(shown.join(QStringLiteral("¦")).toStdString(),
        QStringList({ QStringLiteral("|- Findings\n    - point one\n"),
                        QStringLiteral("-\n|    - point two\n10. Next\n    1. sub one\n"),
                        QStringLiteral("10.\n    1.\n|    2. sub two\n\n") })
            .join(QStringLiteral("¦"))
            .toStdString());
}

// The longest stretch of a text without a blank line: the most one paragraph of it may hold.
qsizetype longestStretch(QStringView text)
{
    qsizetype longest = 0;
    for (const QStringView stretch : text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n"))))
        longest = std::max(longest, stretch.size());
    return longest;
}

// Whether a text holds a loose list: one whose first items may not be cut apart (their part would
// read tight).
bool holdsLooseList(const std::vector<VorixMarkdown::Block>& blocks)
{
    for (const VorixMarkdown::Block& block : blocks) {
        const bool list = block.kind == VorixMarkdown::Block::Kind::BulletList
            || block.kind == VorixMarkdown::Block::Kind::OrderedList;
        if ((list && !block.tight) || holdsLooseList(block.children))
            return true;
    }
    return false;
}

// Every piece of a long reply, of any kind, stays within a bound beyond the one paragraph it may
// hold that is longer, which no cut may fall in: no row costs more than a few screens' layout.
// The generated replies have no construct longer than a few lines but paragraphs, and lists
// that read loose.
TEST(MarkdownPieces, NoPieceOfALongReplyExceedsTheBound)
{
    constexpr qsizetype pieceLength = 200;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        QRandomGenerator random(seed);
        const QString text = VorixTest::randomMarkdownReply(random, 40 * pieceLength);
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, pieceLength);
        ASSERT_GE(pieces.size(), 5) << "seed " << seed;
        qsizetype from = 0;
        for (const auto& piece : pieces) {
            ASSERT_EQ(piece.from, from);
            from = piece.to;
            const QStringView own = QStringView(text).mid(piece.from, piece.to - piece.from);
            const auto parsed = VorixMarkdown::parse(piece.context + own.toString());
            ASSERT_TRUE(parsed);
            if (holdsLooseList(parsed->root.children))
                continue;
            EXPECT_LE(own.size() - longestStretch(own), 2 * pieceLength + 200)
                << "seed " << seed << " piece at " << piece.from << ": "
                << text.mid(piece.from, piece.to - piece.from).toStdString();
        }
        EXPECT_EQ(from, text.size());
    }
}

// A piece gets the definitions of the references it holds, from anywhere in the text, so that
// they resolve as in the whole text; a line the parser does not read as a definition is left
// out, as it would show as text.
TEST(MarkdownPieces, APieceIsReadWithTheDefinitionsItRefersTo)
{
    QString text = QStringLiteral("Intro with [the docs][Docs] and [broken].\n\n");
    text += QStringLiteral("Filler paragraph of prose.\n\n").repeated(10);
    text += QStringLiteral("Last one uses [Docs] again.\n\n[docs]: https://example.com/docs\n\n"
                           "[DOCS]: https://example.com/second\n\n[broken]: <https://a\n");
    const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, 60);
    ASSERT_GE(pieces.size(), 3);
    const QString first = pieces.first().context + text.left(pieces.first().to);
    EXPECT_EQ(pieces.first().context, QStringLiteral("[docs]: https://example.com/docs\n\n"));
    const auto parsed = VorixMarkdown::parse(first);
    ASSERT_TRUE(parsed);
    ASSERT_FALSE(parsed->root.children.empty());
    const auto& spans = parsed->root.children.front().spans;
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(spans[1].text, QStringLiteral("the docs"));
    EXPECT_EQ(spans[1].link, QStringLiteral("https://example.com/docs"));
    // The first definition of a label wins, wherever it is used; a piece without references
    // is read alone.
    for (const auto& piece : pieces) {
        const QString own = text.mid(piece.from, piece.to - piece.from);
        const bool refers = own.contains(u'[') && !own.startsWith(QLatin1StringView("[broken]"));
        EXPECT_EQ(piece.context,
            refers ? QStringLiteral("[docs]: https://example.com/docs\n\n") : QString())
            << own.toStdString();
    }
}

// Joined, the pieces give the text back; and a reply streamed in is cut after every delta as the
// same text read whole is.
TEST(MarkdownPieces, AStreamedReplyIsCutAsTheSameTextReadWhole)
{
    constexpr qsizetype pieceLength = 200;
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator random(seed);
        const QString text = VorixTest::randomMarkdownReply(random, 3000);
        const QList<qsizetype> cuts = MarkdownPieces::cutPoints(text, pieceLength);
        qsizetype from = 0;
        QString joined;
        for (qsizetype cut : cuts) {
            ASSERT_GT(cut, from) << "seed " << seed;
            ASSERT_LT(cut, text.size());
            ASSERT_TRUE(text[cut - 1] == u'\n' || text[cut - 1] == u'\r');
            joined += text.mid(from, cut - from);
            from = cut;
        }
        joined += text.mid(from);
        EXPECT_EQ(joined, text);
        EXPECT_GE(cuts.size(), 2) << "seed " << seed << ": realistic text is cut";
        for (qsizetype length = 0; length <= text.size(); length += 1 + random.bounded(9)) {
            const QString shown = text.left(length);
            ASSERT_EQ(MarkdownPieces::cutPoints(shown, pieceLength),
                MarkdownPieces::cutPointsOfWhole(shown, pieceLength))
                << "seed " << seed << " length " << length;
        }
    }
    // Cuts that a later line takes back. A comment opened in the line after a cut and closed
    // later takes that line's break out with it; one opened in the line after that takes out
    // the break that made the cut's next line complete. A line that goes on from an empty list
    // item above it makes that item's line no block of its own.
    const QString lineAfter
        = QStringLiteral("A short line of text.\n\nNext\n<!-- a comment\n\nthat goes on -->");
    const QString comment = QStringLiteral(
        "An HTML comment opens with `<!--`.\n\nMore text\n\n<!-- a comment\n\nthat goes on -->"
        "\n\nIt opens with `<!--`.\n\nMore text\n\n<!-- a comment\n\nthat goes on -->");
    const QString emptyItems = QStringLiteral(
        "Some longer text before the list starts.\n\n3. \n3.\n\nMore text.\n\n3.\n3\n");
    for (const QString& text : { comment, QString(comment).replace(u'\n', QStringLiteral("\r\n")),
             lineAfter, QString(lineAfter).replace(u'\n', QStringLiteral("\r\n")), emptyItems }) {
        for (qsizetype length = 0; length <= text.size(); ++length) {
            const QString shown = text.left(length);
            ASSERT_EQ(
                MarkdownPieces::cutPoints(shown, 16), MarkdownPieces::cutPointsOfWhole(shown, 16))
                << "length " << length << "\n"
                << shown.toStdString();
        }
    }
}

// A comment closed after several cuts takes them all out, one drop after another: no piece it
// took out may still be read. Streamed in small deltas and grown in one, at the piece lengths
// that cut this reply before the comment's line.
TEST(MarkdownPieces, ACommentClosedAfterSeveralCutsLeavesNoPieceBehind)
{
    const QString text = QStringLiteral(
        "- [ ] beta\n```python\n> > item item item\n<!-- c -->\nwrap in $$ signs\n```\r\n"
        "e\u0301\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467\r\n- [x]\n"
        "> - note note delta\n# item item\n- [ ] alpha\r\na | b\n\n$x$ and $$y$$\n"
        "> ``` &amp; &#0; &#x1F600; <!--\n---\r\n<div> \u202Edelta\n# - > row beta beta\n\n"
        "http://e.com \"t\"\n\n\n***\n|\r\n<!-- c --> \\begin{alig");
    ASSERT_EQ(text.size(), 278);
    const auto joined = [](const QList<MarkdownPieces::Piece>& pieces) {
        qsizetype from = 0;
        for (const MarkdownPieces::Piece& piece : pieces) {
            if (piece.from != from)
                return false;
            from = piece.to;
        }
        return true;
    };
    for (qsizetype pieceLength = 32; pieceLength <= 96; pieceLength += 8) {
        for (qsizetype chunk = 1; chunk <= 3; ++chunk) {
            for (qsizetype length = 0;; length = std::min(length + chunk, text.size())) {
                const QString shown = text.left(length);
                const QList<MarkdownPieces::Piece> pieces
                    = MarkdownPieces::pieces(shown, pieceLength);
                ASSERT_TRUE(joined(pieces) && pieces.last().to == shown.size())
                    << "piece length " << pieceLength << " length " << length;
                ASSERT_EQ(MarkdownPieces::cutPoints(shown, pieceLength),
                    MarkdownPieces::cutPointsOfWhole(shown, pieceLength))
                    << "piece length " << pieceLength << " length " << length;
                if (length == text.size())
                    break;
            }
        }
    }
    MarkdownPieces::pieces(text.left(265), 72);
    const QList<MarkdownPieces::Piece> grown = MarkdownPieces::pieces(text, 72);
    EXPECT_TRUE(joined(grown) && grown.last().to == text.size());
}

namespace {

using VorixMarkdown::Block;

bool isList(const Block& block)
{
    return block.kind == Block::Kind::BulletList || block.kind == Block::Kind::OrderedList;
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

// How many list items a piece's context opens again: of its last lines that hold a list marker
// and nothing else, those a deeper line follows (the others are empty items).
int reopenedItems(const QString& context, QStringView piece)
{
    static const QRegularExpression bare(QStringLiteral("^( *)([-*+]|[0-9]+[.)])$"));
    QStringList lines = context.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int count = 0;
    qsizetype below = 0;
    while (below < piece.size() && piece[below] == u' ')
        ++below;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].isEmpty())
            continue;
        const QRegularExpressionMatch match = bare.match(lines[i]);
        if (!match.hasMatch())
            break;
        const qsizetype indent = match.capturedLength(1);
        count += indent < below ? 1 : 0;
        below = indent;
    }
    return count;
}

// Joins a list that a piece starts with to the list the pieces before end with: its items follow
// (but for an empty item above them, which shows nothing), and an item opened again joins the item
// it goes on: its list joins that item's last list. False when they cannot join (a list of
// another kind, or spaced otherwise).
bool joinList(Block& list, const Block& more, int reopened)
{
    if (!isList(list) || list.kind != more.kind || list.tight != more.tight
        || more.children.empty())
        return false;
    std::size_t from = 0;
    if (more.children.size() > 1 && more.children.front().children.empty())
        from = 1;
    if (reopened > 0) {
        const Block& item = more.children[from];
        if (list.children.empty() || item.children.empty() || !isList(item.children.front()))
            return false;
        Block& last = list.children.back();
        if (last.children.empty()
            || !joinList(last.children.back(), item.children.front(), reopened - 1))
            return false;
        last.children.insert(last.children.end(), item.children.begin() + 1, item.children.end());
        ++from;
    }
    list.children.insert(
        list.children.end(), more.children.begin() + qsizetype(from), more.children.end());
    return true;
}

// The top-level blocks of a text as the transcript reads it: comments taken out, then parsed.
std::vector<Block> blocksOf(const QString& markdown)
{
    const auto parsed = VorixMarkdown::parse(TranscriptBody::strippingComments(markdown));
    return parsed ? parsed->root.children : std::vector<Block>();
}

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
    };
    QString text;
    while (text.size() < length) {
        if (random.bounded(3) == 0)
            text += QString::fromUtf8(lookalikes[random.bounded(int(std::size(lookalikes)))])
                + QLatin1Char('\n');
        else
            text += VorixTest::randomMarkdownReply(random, 150)
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return text;
}

} // namespace

// A reply streamed in, cut after each delta: its pieces, each read alone with its context as the
// transcript reads it, give the blocks of the whole reply read at once, a list cut between its
// items joined again.
TEST(MarkdownPieces, StreamedRepliesArePiecesThatJoinToTheWholeReply)
{
    constexpr qsizetype pieceLength = 250;
    int cuts = 0;
    int nested = 0;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        QRandomGenerator random(seed);
        const QString text = replyWithLookalikes(random, 6000);
        for (qsizetype length = 0;;
             length = std::min(text.size(), length + 1 + random.bounded(300))) {
            const QString shown = text.left(length);
            const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(shown, pieceLength);
            std::vector<Block> joined;
            qsizetype from = 0;
            for (const MarkdownPieces::Piece& piece : pieces) {
                ASSERT_EQ(piece.from, from);
                from = piece.to;
                std::vector<Block> blocks
                    = blocksOf(piece.context + shown.mid(piece.from, piece.to - piece.from));
                const int reopened = reopenedItems(
                    piece.context, QStringView(shown).mid(piece.from, piece.to - piece.from));
                nested += reopened > 0 ? 1 : 0;
                if (!joined.empty() && !blocks.empty() && isList(blocks.front())) {
                    const Block before = joined.back();
                    ASSERT_TRUE(joinList(joined.back(), blocks.front(), reopened))
                        << "seed " << seed << " length " << length << " piece at " << piece.from
                        << "\nabove:\n"
                        << treeOf(before) << "piece:\n"
                        << treeOf(blocks.front());
                    blocks.erase(blocks.begin());
                }
                joined.insert(joined.end(), blocks.begin(), blocks.end());
            }
            ASSERT_EQ(from, shown.size());
            const std::vector<Block> whole = blocksOf(shown);
            std::size_t same = 0;
            while (same < joined.size() && same < whole.size() && joined[same] == whole[same])
                ++same;
            ASSERT_TRUE(same == joined.size() && same == whole.size())
                << "seed " << seed << " length " << length << ": top-level block " << same
                << " differs; pieces at " <<
                [&] {
                    QStringList at;
                    for (const auto& piece : pieces)
                        at.append(QString::number(piece.from));
                    return at.join(u' ').toStdString();
                }()
                << "\njoined:\n"
                << (same < joined.size() ? treeOf(joined[same]) : "(none)") << "whole:\n"
                << (same < whole.size() ? treeOf(whole[same]) : "(none)");
            if (length == text.size()) {
                cuts += int(pieces.size()) - 1;
                break;
            }
        }
    }
    EXPECT_GT(cuts, 100);
    EXPECT_GT(nested, 0);
}
