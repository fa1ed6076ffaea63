#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"
#include "Core/Markdown/MathFormula.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

// Whatever a reply holds, its document is built and laid out in bounded work: nesting past the
// bounds is shown as text, formulas that are too long or too deep as their source, very long
// paragraphs and the rows of a huge table as plain text that draws only what is in view. Every
// character of the reply stays on screen. (How long this takes is measured in bench/.)

namespace {

struct Built
{
    std::unique_ptr<ChatMarkdownDocument> document;
    QString text;
};

Built buildShown(const QString& markdown)
{
    Built built;
    built.document = std::make_unique<ChatMarkdownDocument>(
        VorixMarkdown::parse(markdown), VorixChatStructuredTextStyle::init());
    built.document->setWidth(600);
    EXPECT_GT(built.document->height(), 0);
    // Paint the first screen, as a transcript row would.
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    built.document->draw(&painter, QRectF(0, 0, 600, 400));
    built.text = built.document->plainText();
    return built;
}

std::vector<const QTextTable*> tablesOf(const ChatMarkdownDocument& document)
{
    std::vector<const QTextTable*> tables;
    for (const QTextFrame* frame : document.textDocument()->rootFrame()->childFrames())
        if (const auto* table = qobject_cast<const QTextTable*>(frame))
            tables.push_back(table);
    return tables;
}

QString wrapped(const char* open, const char* inner, const char* close, int levels)
{
    return QString::fromUtf8(open).repeated(levels) + QString::fromUtf8(inner)
        + QString::fromUtf8(close).repeated(levels);
}

} // namespace

TEST(ChatMarkdownDocument, DeepNestingIsShownAsText)
{
    const struct
    {
        const char* name;
        QString markdown;
    } cases[] = {
        { "nested quotes", QStringLiteral("> ").repeated(100000) + QStringLiteral("deep end") },
        { "nested lists", QStringLiteral("- ").repeated(100000) + QStringLiteral("deep end") },
        { "nested ordered lists",
            QStringLiteral("1. ").repeated(100000) + QStringLiteral("deep end") },
        { "quotes and lists", QStringLiteral("> * ").repeated(50000) + QStringLiteral("deep end") },
    };
    for (const auto& c : cases) {
        const Built built = buildShown(c.markdown);
        EXPECT_TRUE(built.text.endsWith(QStringLiteral("deep end"))) << c.name;
    }
}

TEST(ChatMarkdownDocument, FormulasBeyondTheBoundsShowTheirSource)
{
    const int deepButShort = VorixMath::MathFormula::maxNesting + 1;
    const struct
    {
        const char* name;
        QString source;
    } cases[] = {
        { "100,000 braces", wrapped("{", "x", "}", 100000) },
        { "100,000 fractions", wrapped("\\frac{", "x", "}{y}", 100000) },
        { "100,000 delimiters", wrapped("\\left(", "x", "\\right)", 100000) },
        { "roots past the nesting bound", wrapped("\\sqrt{", "x", "}", deepButShort) },
        { "a flat megabyte", QStringLiteral("x+").repeated(500000) + QLatin1Char('x') },
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(VorixMath::MathFormula::typeset(c.source, true, 15)) << c.name;
        for (const QString& markdown :
            { QStringLiteral("Inline $") + c.source + QStringLiteral("$ in text."),
                QStringLiteral("$$") + c.source + QStringLiteral("$$") }) {
            const Built built = buildShown(markdown);
            EXPECT_TRUE(built.text.contains(c.source)) << c.name;
            // It copies as written, between its dollar signs.
            const QString dollars = markdown.startsWith(QStringLiteral("$$")) ? QStringLiteral("$$")
                                                                              : QStringLiteral("$");
            EXPECT_TRUE(built.text.contains(dollars + c.source + dollars)) << c.name;
            // Every object in the text is a block of plain text, none a typeset formula.
            EXPECT_EQ(built.document->textDocument()->toPlainText().count(
                          QChar::ObjectReplacementCharacter),
                built.document->codeBlockCount())
                << c.name;
        }
    }
    // Within the bounds the formula is typeset.
    const Built typeset = buildShown(
        QStringLiteral("$$") + wrapped("\\sqrt{", "x", "}", 20) + QStringLiteral("$$"));
    EXPECT_TRUE(typeset.text.startsWith(QStringLiteral("$$\\sqrt{")));
}

TEST(ChatMarkdownDocument, VeryLongParagraphsAndHugeTablesAreShownAsPlainText)
{
    // A megabyte without a space: past the paragraph bound it becomes plain text in a block of
    // its own, which draws only the stretch in view; a long word within the bound stays prose.
    const QString megabyte = QStringLiteral("a").repeated(1 << 20);
    const Built line
        = buildShown(QStringLiteral("Before.\n\n") + megabyte + QStringLiteral("\n\nAfter."));
    ASSERT_EQ(line.document->codeBlockCount(), 1);
    EXPECT_EQ(line.document->codeBlockText(0), megabyte);
    EXPECT_TRUE(line.text.startsWith(QStringLiteral("Before.\n")));
    EXPECT_TRUE(line.text.endsWith(QStringLiteral("\nAfter.")));
    EXPECT_TRUE(line.document->scrollCodeBlock(0, 1e9));
    EXPECT_EQ(buildShown(QStringLiteral("b").repeated(10000)).document->codeBlockCount(), 0);

    // A paragraph of thousands of styled runs is plain text too, what lies past the parser's
    // bound on one block's length as written; a few hundred runs stay styled.
    for (const char* run : { "*a*b", "[a](http://x.y)b", "~~a~~b" }) {
        const QString unit = QString::fromUtf8(run);
        const Built dense = buildShown(unit.repeated(1200));
        ASSERT_EQ(dense.document->codeBlockCount(), 1) << run;
        EXPECT_EQ(dense.document->codeBlockText(0), QStringLiteral("ab").repeated(1200)) << run;
        const QString longer = unit.repeated(9999);
        const Built past = buildShown(longer);
        ASSERT_EQ(past.document->codeBlockCount(), 1) << run;
        const qsizetype whole = VorixMarkdown::maxBlockText / unit.size();
        EXPECT_EQ(past.document->codeBlockText(0),
            QStringLiteral("ab").repeated(whole) + longer.mid(whole * unit.size()))
            << run;
        EXPECT_EQ(buildShown(unit.repeated(300)).document->codeBlockCount(), 0) << run;
    }

    // A table of 20,000 rows: the first rows stay a table, the rest follow as text, a line a row.
    QString table = QStringLiteral("| n | square | note |\n|---:|---:|---|\n");
    for (int i = 1; i <= 20000; ++i)
        table += QStringLiteral("| %1 | %2 | row %1 |\n").arg(i).arg(qint64(i) * i);
    const Built huge = buildShown(table);
    const auto tables = tablesOf(*huge.document);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.front()->columns(), 3);
    EXPECT_LT(tables.front()->rows(), 1000);
    const int shown = tables.front()->rows() - 1; // below the header
    ASSERT_EQ(huge.document->codeBlockCount(), 1);
    const QStringList rest = huge.document->codeBlockText(0).split(QLatin1Char('\n'));
    EXPECT_EQ(rest.size(), 20000 - shown);
    EXPECT_EQ(rest.front(),
        QStringLiteral("| %1 | %2 | row %1 |").arg(shown + 1).arg(qint64(shown + 1) * (shown + 1)));
    EXPECT_EQ(rest.back(), QStringLiteral("| 20000 | 400000000 | row 20000 |"));
    // A table within the bound is one table and nothing else.
    const Built small = buildShown(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n"));
    EXPECT_EQ(tablesOf(*small.document).size(), 1u);
    EXPECT_EQ(small.document->codeBlockCount(), 0);
}

// A table is bounded in its columns, its cells and the text of one cell as in its rows: what lies
// past a bound follows the table as text, one line a row; a table of too many columns is such
// text whole. Nothing of it is left out.
TEST(ChatMarkdownDocument, TablesAreBoundedInColumnsCellsAndCellText)
{
    const auto table = [](int columns, int rows, const QString& cell) {
        QString text = QStringLiteral("|");
        for (int c = 0; c < columns; ++c)
            text += QStringLiteral(" h%1 |").arg(c);
        text
            += QStringLiteral("\n|") + QStringLiteral("---|").repeated(columns) + QLatin1Char('\n');
        for (int r = 0; r < rows; ++r) {
            text += QLatin1Char('|');
            for (int c = 0; c < columns; ++c)
                text += QLatin1Char(' ') + cell.arg(r).arg(c) + QStringLiteral(" |");
            text += QLatin1Char('\n');
        }
        return text;
    };
    const auto rowsShown = [](const Built& built) {
        const auto tables = tablesOf(*built.document);
        return tables.empty() ? 0 : tables.front()->rows();
    };
    const auto linesAfter = [](const Built& built) {
        return built.document->codeBlockCount() == 0
            ? 0
            : int(built.document->codeBlockText(0).split(QLatin1Char('\n')).size());
    };

    // Many columns: the whole table is text, its header the first line.
    const Built wide = buildShown(table(200, 3, QStringLiteral("r%1c%2")));
    EXPECT_EQ(rowsShown(wide), 0);
    ASSERT_EQ(linesAfter(wide), 4);
    EXPECT_TRUE(wide.document->codeBlockText(0).startsWith(QStringLiteral("| h0 | h1 |")));
    EXPECT_TRUE(wide.document->codeBlockText(0).endsWith(QStringLiteral("| r2c198 | r2c199 |")));

    // Many cells: the first rows stay a table, those past the bound in cells follow as text,
    // and so do those past the bound in rows, in order after them.
    const Built tall = buildShown(table(20, 400, QStringLiteral("%1.%2")));
    const int shown = rowsShown(tall);
    EXPECT_GT(shown, 10);
    EXPECT_LT(shown * 20, 2000);
    QStringList following;
    for (int r = shown - 1; r < 400; ++r) {
        QString line = QStringLiteral("|");
        for (int c = 0; c < 20; ++c)
            line += QStringLiteral(" %1.%2 |").arg(r).arg(c);
        following.append(line);
    }
    ASSERT_EQ(tall.document->codeBlockCount(), 1);
    EXPECT_EQ(tall.document->codeBlockText(0), following.join(QLatin1Char('\n')));

    // A long cell: its row and those after it follow as text, the rows before stay the table.
    QString longCell = table(3, 6, QStringLiteral("r%1 c%2"));
    longCell.replace(QStringLiteral("r3 c1"), QStringLiteral("word ").repeated(400));
    const Built withLongCell = buildShown(longCell);
    EXPECT_EQ(rowsShown(withLongCell), 4);
    EXPECT_EQ(linesAfter(withLongCell), 3);
    EXPECT_TRUE(withLongCell.text.contains(QStringLiteral("word ").repeated(399)));
}

// A reply cut into pieces, each drawn as a document under the one above, is the whole reply: it
// reads as the whole (list items numbered as the whole numbers them, code and quotes whole) and
// stands as tall (within the half pixel that lines laid out from another origin may round to),
// whatever the cut falls in: between list items however numbered, nested or spaced, inside a
// quote, an item or code, between formulas, rules or headings. Also at the transcript's own
// piece length: a link definition whose title holds a comment opener hides nothing of the piece
// that uses it, and a cut between empty items of a numbered list numbers the second as the whole
// list does.
TEST(ChatMarkdownDocument, PiecesDrawnOneUnderTheOtherAreTheWholeReply)
{
    QString quote;
    for (int i = 0; i < 30; ++i)
        quote += QStringLiteral("> Paragraph %1 of a long quote, with *some* words.\n>\n").arg(i);
    QString bullet = QStringLiteral("- The whole answer:\n\n");
    for (int i = 0; i < 30; ++i)
        bullet += QStringLiteral("  Paragraph %1 of the answer, with some words.\n\n").arg(i);
    QString code = QStringLiteral("Before the code.\n\n```cpp\n");
    for (int i = 0; i < 150; ++i)
        code += QStringLiteral("int value%1 = compute(%1);\n").arg(i);
    code += QStringLiteral("```\n\nAfter the code.\n");
    QString formulas;
    for (int i = 0; i < 30; ++i)
        formulas += QStringLiteral("Step %1 keeps the sum\n\n$$\\sum_{k=1}^{%1} a_k$$\n\n").arg(i);
    QString rules;
    for (int i = 0; i < 60; ++i)
        rules += QStringLiteral("## Part %1\n\n---\n\n").arg(i);
    // The transcript's own piece length: a reference in a later piece, an arrow that would close
    // a comment after it, and the definition with a comment opener in its title at the end.
    QString definition = QStringLiteral("Opening words.\n\n");
    for (int i = 0; definition.size() < 14000; ++i)
        definition += QStringLiteral("Paragraph %1 of prose that fills the reply.\n\n").arg(i);
    definition
        += QStringLiteral("Later opening words see [the docs][x], then an arrow --> here.\n\n");
    definition += QStringLiteral("More prose.\n\n").repeated(40);
    definition += QStringLiteral("[x]: https://example.com \"see <!-- this\"\n");
    const QString emptyItems = QStringLiteral("1.\n").repeated(6000);

    const struct
    {
        const char* name;
        QString text;
        qsizetype pieceLength;
    } cases[] = {
        { "tight list", QStringLiteral("- one\n- two\n- three\n- four\n- five\n"), 8 },
        { "loose list", QStringLiteral("- one\n\n- two\n\n- three\n\n- four\n\n- five\n"), 8 },
        { "numbered", QStringLiteral("1. one\n2. two\n3. three\n4. four\n5. five\n"), 8 },
        { "numbered alike", QStringLiteral("1. one\n1. two\n1. three\n1. four\n1. five\n"), 8 },
        { "numbered from 3, loose", QStringLiteral("3. one\n\n3. two\n\n3. three\n\n3. four\n"),
            8 },
        { "nested",
            QStringLiteral("- Findings\n    - point one\n    - point two\n    - point three\n"),
            8 },
        { "nested numbered",
            QStringLiteral("7. Steps\n    1. first\n    1. second\n    1. third\n8. Next\n"), 8 },
        { "empty numbered items", QStringLiteral("1.\n2.\n3.\n4.\n5.\n6.\n"), 8 },
        { "a long quote", quote, 200 },
        { "an answer under one bullet", bullet, 200 },
        { "a long code block", code, 300 },
        { "display formulas", formulas, 200 },
        { "rules and headings", rules, 100 },
        { "a definition whose title opens a comment", definition, 6000 },
        { "empty numbered items at the transcript's length", emptyItems, 6000 },
    };
    auto style = VorixChatStructuredTextStyle::init();
    for (const auto& c : cases) {
        const auto build
            = [&](std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed, bool continues) {
                  style.continuesAbove = continues;
                  auto document = std::make_unique<ChatMarkdownDocument>(std::move(parsed), style);
                  document->setWidth(600);
                  return document;
              };
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(c.text, c.pieceLength);
        ASSERT_GE(pieces.size(), 2) << c.name;
        qreal height = 0;
        QStringList read;
        for (const MarkdownPieces::Piece& piece : pieces) {
            const auto document = build(piece.parsed(), piece.from > 0);
            height += document->textDocument()->size().height();
            read.append(document->plainText());
        }
        const auto whole
            = build(VorixMarkdown::parse(VorixMarkdown::withoutComments(c.text)), false);
        EXPECT_NEAR(height, whole->textDocument()->size().height(), 0.75 * pieces.size()) << c.name;
        EXPECT_EQ(read.join(QLatin1Char('\n')).toStdString(), whole->plainText().toStdString())
            << c.name;
    }
    // The piece that uses the definition starts with its own words, and the link resolves.
    const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(definition);
    bool found = false;
    for (const MarkdownPieces::Piece& piece : pieces) {
        ChatMarkdownDocument document(piece.parsed(), style);
        if (document.plainText().contains(QStringLiteral("Later opening words see the docs, then")))
            found = true;
    }
    EXPECT_TRUE(found);
}
