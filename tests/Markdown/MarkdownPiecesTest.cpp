#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownParser.h"

#include "support/RandomMarkdown.h"

#include <QRandomGenerator>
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

TEST(MarkdownPieces, CutsFallOnlyBetweenBlocksThatLookTheSameApart)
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
            "intro text\n\n¦second\n\n¦third [x]\n\n¦[x]: https://a\n" },
        { "a footnote definition", "intro text\n\n¦second[^1]\n\n¦third\n\n¦[^1]: note\n" },
        { "a definition inside a quote", "intro text\n\n¦second\n\n> [x]: https://a\n\nthird\n" },
        { "a list between its items", "- one\n¦- two\n¦- three\n" },
        { "a loose list between its items", "- one\n\n¦- two\n\n¦- three\n" },
        { "a numbered list only where the number is the list's own",
            "1. one\n¦2. two\n1. three\n4) four\n¦5) five\n" },
        { "no cut after an item that ends with space below it",
            "- one\n  > quoted\n- two\n¦- three\n" },
        { "another kind of marker starts another list", "- one\n* two\n¦* three\n" },
        { "a paragraph ends a list", "- one\n\n¦para\n- two\n¦- three\n" },
    };
    for (const auto& c : cases) {
        const auto [text, expected] = unmark(QString::fromUtf8(c.marked));
        // No long stretch: only cuts between blocks and items.
        EXPECT_EQ(MarkdownPieces::cutPoints(text, 4, 1000), expected) << c.name;
    }
    // A text under twice the piece length stays whole.
    EXPECT_TRUE(MarkdownPieces::cutPoints(QStringLiteral("para one\n\npara two\n"), 10).isEmpty());
    EXPECT_EQ(MarkdownPieces::cutPoints(QStringLiteral("para one\n\npara two\n\n"), 10),
        QList<qsizetype> { 10 });
}

TEST(MarkdownPieces, ALongStretchWithoutABlockBoundaryIsCutAtALine)
{
    // Twice the piece length without a cut between blocks or items: the next line that may
    // start a piece does.
    const struct
    {
        const char* name;
        const char* marked;
    } cases[] = {
        { "setext headings",
            "Heading one\n===\nHeading two\n===\nHeading three\n===\n¦Heading four\n" },
        { "one long paragraph",
            "line one of it\nline two of it\nline three of it\n¦line four of it\nline five\n" },
        { "not inside fenced code, nor before an indented line, a rule or a table row",
            "```\nline one of it\nline two of it\nline three\n```\n    indented line\n"
            "| a | b |\n|---|---|\n| 1 | 2 |\n===\n¦after all\nmore\n" },
        { "nested items under one item",
            "- Findings\n  - point one\n  - point two\n  - point three\n¦  - point four\n" },
    };
    for (const auto& c : cases) {
        const auto [text, expected] = unmark(QString::fromUtf8(c.marked));
        EXPECT_EQ(MarkdownPieces::cutPoints(text, 20), expected) << c.name;
    }
}

// Every piece of a long reply, of any kind, stays within a bound: no row costs more than a few
// screens' layout. The generated replies have no line or construct longer than a few lines.
TEST(MarkdownPieces, NoPieceOfALongReplyExceedsTheBound)
{
    constexpr qsizetype pieceLength = 200;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        QRandomGenerator random(seed);
        const QString text = VorixTest::randomMarkdownReply(random, 40 * pieceLength);
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(text, pieceLength);
        ASSERT_GE(pieces.size(), 10) << "seed " << seed;
        qsizetype from = 0;
        for (const auto& piece : pieces) {
            ASSERT_EQ(piece.from, from);
            EXPECT_LE(piece.to - piece.from, 2 * pieceLength + 200)
                << "seed " << seed << " piece at " << piece.from << ": "
                << text.mid(piece.from, piece.to - piece.from).toStdString();
            from = piece.to;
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

// Joined, the pieces give the text back; and what a streamed reply has so far is cut where the
// finished reply is, up to where it has come.
TEST(MarkdownPieces, EveryPrefixIsCutWhereTheWholeTextIs)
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
            ASSERT_EQ(text[cut - 1], u'\n');
            joined += text.mid(from, cut - from);
            from = cut;
        }
        joined += text.mid(from);
        EXPECT_EQ(joined, text);
        EXPECT_GE(cuts.size(), 2) << "seed " << seed << ": realistic text is cut";
        for (qsizetype length = 0; length <= text.size(); length += 1 + random.bounded(9)) {
            QList<qsizetype> expected;
            if (length >= 2 * pieceLength) {
                for (qsizetype cut : cuts) {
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
