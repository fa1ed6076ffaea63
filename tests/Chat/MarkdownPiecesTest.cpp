/*
 * Checks the positions at which MarkdownPieces::cutPoints divides a Markdown text. The first test
 * compares hand-marked texts, one for each kind of block or rule, with the cuts returned for a
 * small piece length. The second builds seeded random replies, checks that the pieces join back
 * into the text, and then calls cutPoints on growing prefixes, whose cuts must be those of the
 * whole text. Positions are indexes into the QString, so they count UTF-16 code units.
 */
#include "Core/Chat/MarkdownPieces.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The text with its expected cuts marked "¦" (the marks removed) and the marked positions.
std::pair<QString, QList<qsizetype>> unmark(const QString& marked)
{
    // A mark records a position and adds no text, so a position counts just the characters kept
    // before it: "ab¦c" gives the text "abc" and the cut 2.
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

// Random long replies made of the blocks a report has, some with CRLF line ends.
QString randomReply(QRandomGenerator& random, qsizetype length)
{
    // Several blocks hold a blank line inside a fence, math, a list, a comment or indented code. A
    // blank line alone must therefore not be taken for a place to cut.
    const QStringList blocks {
        QStringLiteral("A paragraph of prose with **bold**, `code` and $x^2$ in it.\n"),
        QStringLiteral("Two lines of prose,\nthe second one lazy.\n"),
        QStringLiteral("## A heading\n"),
        QStringLiteral("Setext heading\n---\n"),
        QStringLiteral("- one\n- two\n  - nested\n"),
        QStringLiteral("1. first\n\n   loose paragraph\n2) second\n"),
        QStringLiteral("> quoted\n>\n> more\n"),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n"),
        QStringLiteral("```python\nx = 1\n\nnot a cut\n```\n"),
        QStringLiteral("~~~~\n~~~\n\ninside\n~~~~~\n"),
        QStringLiteral("$$\na\n\nb\n$$\n"),
        QStringLiteral("    indented code\n\n    more code\n"),
        QStringLiteral("<!-- a comment\n\nthat goes on -->\n"),
        QStringLiteral("***\n"),
    };
    QString text;
    // About one seed in four gets CRLF. The choice is drawn before the blocks but applied to the
    // finished text, so line ends inside blocks change too.
    const bool crlf = random.bounded(4) == 0;
    while (text.size() < length) {
        QString block = blocks[random.bounded(int(blocks.size()))];
        // The block already ends its last line, so this line feed leaves a blank line after it.
        // Without it, two paragraphs in a row would run together.
        text += block + QStringLiteral("\n");
    }
    if (crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

} // namespace

TEST(MarkdownPieces, CutsFallOnlyBetweenBlocksThatLookTheSameApart)
{
    const struct
    {
        const char* name;
        // Each mark is an expected cut; a text without marks must come back with no cuts at all.
        const char* marked;
    } cases[] = {
        { "paragraphs", "para one\n\n¦para two\n\n¦para three\n" },
        { "CRLF", "para one\r\n\r\n¦para two\r\n\r\n¦para three\r\n" },
        { "a line still being written is no cut", "para one\n\npara two" },
        { "the piece before a cut is long enough", "a\n\nb\n\n¦c\n\nd\n\n¦e\n" },
        { "before and after a backtick fence, never inside",
            "intro text\n\n¦```\ncode\n\nnot a cut\n```\n\n¦after\n" },
        { "a fence closes only with its own mark and length",
            "intro text\n\n¦~~~~\n~~~\n\ninside\n```\n\nstill\n~~~~~\n\n¦after\n" },
        { "display math", "intro text\n\n$$\nx\n\ny\n$$\n\nafter math\n\n¦next\n" },
        { "lists",
            "intro text\n\n- item\n\n  more\n\n1. one\n\n2) two\n\n* star\n\n+ plus\n\n¦after\n" },
        { "quotes", "intro text\n\n> quoted\n\n> again\n\nafter quote\n\n¦next\n" },
        { "tables", "intro text\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter table\n\n¦next\n" },
        { "a heading starts a piece but none ends one",
            "intro text\n\n¦# Title\n\nbody under title\n\n¦more\n" },
        { "setext headings", "intro text\n\n¦Title\n===\n\nbody\n\n¦next\n" },
        { "thematic breaks", "intro text\n\n---\n\nafter rule\n\n¦next\n" },
        { "indented code", "intro text\n\n    code\n\n    more code\n\n¦after\n" },
        { "HTML comments",
            "intro text\n\n<!-- note\n\nstill comment -->\n\nafter comment\n\n¦next\n" },
        { "raw HTML blocks", "intro text\n\n<pre>\n\nkept\n</pre>\n\nafter\n\n¦next\n" },
        { "a link reference definition anywhere",
            "intro text\n\nsecond\n\nthird [x]\n\n[x]: https://a\n" },
        { "a footnote definition", "intro text\n\nsecond[^1]\n\nthird\n\n[^1]: note\n" },
        { "a definition inside a quote", "intro text\n\nsecond\n\n> [x]: https://a\n\nthird\n" },
    };
    // With piece length 4, "a\n\nb\n\n¦c" is first cut at 6, because the 3 units of "a\n\n" are
    // too few for a piece.
    for (const auto& c : cases) {
        const auto [text, expected] = unmark(QString::fromUtf8(c.marked));
        EXPECT_EQ(MarkdownPieces::cutPoints(text, 4), expected) << c.name;
    }
    // A text under twice the piece length stays whole.
    EXPECT_TRUE(MarkdownPieces::cutPoints(QStringLiteral("para one\n\npara two\n"), 10).isEmpty());
    // The text above has 19 units, one short of 2 * 10. The further line feed here makes 20, and
    // the cut falls after the 10 units of "para one\n\n".
    EXPECT_EQ(MarkdownPieces::cutPoints(QStringLiteral("para one\n\npara two\n\n"), 10),
        QList<qsizetype> { 10 });
}

// Joined, the pieces give the text back; and what a streamed reply has so far is cut where the
// finished reply is, up to where it has come.
TEST(MarkdownPieces, EveryPrefixIsCutWhereTheWholeTextIs)
{
    constexpr qsizetype pieceLength = 200;
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator random(seed);
        const QString text = randomReply(random, 3000);
        const QList<qsizetype> cuts = MarkdownPieces::cutPoints(text, pieceLength);
        qsizetype from = 0;
        QString joined;
        for (qsizetype cut : cuts) {
            // Starting from 0, each cut must lie past the one before it, so no piece is empty. The
            // assertion stops the test before a bad position is used to slice the text.
            ASSERT_GT(cut, from) << "seed " << seed;
            ASSERT_LT(cut, text.size());
            ASSERT_EQ(text[cut - 1], u'\n');
            joined += text.mid(from, cut - from);
            from = cut;
        }
        joined += text.mid(from);
        EXPECT_EQ(joined, text);
        EXPECT_GE(cuts.size(), 2) << "seed " << seed << ": realistic text is cut";
        // Steps of 1 to 9 units let prefixes stop inside a line, a fence mark or a CRLF pair, as a
        // stream may. They come from the generator that built the text, so the seed fixes them
        // too.
        for (qsizetype length = 0; length <= text.size(); length += 1 + random.bounded(9)) {
            QList<qsizetype> expected;
            // Below 2 * 200 = 400 units a prefix stays whole, whatever cuts the finished text has.
            if (length >= 2 * pieceLength) {
                for (qsizetype cut : cuts) {
                    // A cut counts once the line after it is complete, since further characters
                    // could still turn that line into another kind of block. With its line feed at
                    // index 450, a prefix of 450 units lacks the cut and one of 451 has it.
                    const qsizetype lineEnd = text.indexOf(u'\n', cut);
                    if (lineEnd >= 0 && lineEnd < length)
                        expected.append(cut);
                }
            }
            ASSERT_EQ(MarkdownPieces::cutPoints(text.left(length), pieceLength), expected)
                << "seed " << seed << " length " << length;
        }
    }
}
