#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using VorixMarkdown::Block;
using VorixMarkdown::Span;

namespace {

// A compact, readable form of the tree: p(...) paragraph, h2(...) heading, code[lang](...),
// ul/ol/li, quote, table/row/hrow/cell, hr; spans as "text", with * ** ` ~ for emphasis, strong,
// code and strikethrough, $x$ and $$x$$ for formulas, <url|text> for links and / for a break.
QString describe(const Span& span)
{
    QString out;
    switch (span.kind) {
    case Span::Kind::Text:
        out = QLatin1Char('"') + span.text + QLatin1Char('"');
        break;
    case Span::Kind::InlineMath:
        out = QLatin1Char('$') + span.text + QLatin1Char('$');
        break;
    case Span::Kind::DisplayMath:
        out = QStringLiteral("$$") + span.text + QStringLiteral("$$");
        break;
    case Span::Kind::LineBreak:
        out = QStringLiteral("/");
        break;
    }
    if (span.flags & VorixMarkdown::Code)
        out = QLatin1Char('`') + out;
    if (span.flags & VorixMarkdown::Strikethrough)
        out = QLatin1Char('~') + out;
    if (span.flags & VorixMarkdown::StronglyEmphasized)
        out = QStringLiteral("**") + out;
    if (span.flags & VorixMarkdown::Emphasized)
        out = QLatin1Char('*') + out;
    if (!span.link.isEmpty())
        out = QLatin1Char('<') + span.link + QLatin1Char('|') + out + QLatin1Char('>');
    return out;
}

QString describe(const Block& block)
{
    QString name;
    switch (block.kind) {
    case Block::Kind::Document:
        name = QStringLiteral("doc");
        break;
    case Block::Kind::Paragraph:
        name = QStringLiteral("p");
        break;
    case Block::Kind::Heading:
        name = QStringLiteral("h") + QString::number(block.level);
        break;
    case Block::Kind::CodeBlock:
        return QStringLiteral("code[") + block.language + QStringLiteral("](") + block.code
            + QLatin1Char(')');
    case Block::Kind::Quote:
        name = QStringLiteral("quote");
        break;
    case Block::Kind::BulletList:
        name = QStringLiteral("ul");
        break;
    case Block::Kind::OrderedList:
        name = QStringLiteral("ol") + QString::number(block.level);
        break;
    case Block::Kind::ListItem:
        name = block.task == 'x' ? QStringLiteral("li[x]")
            : block.task == ' '  ? QStringLiteral("li[ ]")
                                 : QStringLiteral("li");
        break;
    case Block::Kind::Table:
        name = QStringLiteral("table");
        break;
    case Block::Kind::TableRow:
        name = block.header ? QStringLiteral("hrow") : QStringLiteral("row");
        break;
    case Block::Kind::TableCell:
        name = block.alignment == Block::Alignment::Center ? QStringLiteral("cell^")
            : block.alignment == Block::Alignment::Right   ? QStringLiteral("cell>")
                                                           : QStringLiteral("cell");
        break;
    case Block::Kind::ThematicBreak:
        return QStringLiteral("hr");
    }
    QStringList parts;
    for (const Span& span : block.spans)
        parts << describe(span);
    for (const Block& child : block.children)
        parts << describe(child);
    return name + QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString parsedTree(const QString& markdown)
{
    const auto result = VorixMarkdown::parse(markdown);
    if (!result)
        return QStringLiteral("<failed>");
    QStringList parts;
    for (const Block& child : result->root.children)
        parts << describe(child);
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(MarkdownParser, BuildsTheTreeOfBlocksAndSpans)
{
    const struct
    {
        const char* markdown;
        const char* tree;
    } cases[] = {
        { "", "" },
        { "Hello **bold** *it* ~~gone~~ `a $b$` [l](https://x.io)",
            R"(p("Hello " **"bold" " " *"it" " " ~"gone" " " `"a $b$" " " <https://x.io|"l">))" },
        { "# Title\n\ntext", R"(h1("Title") p("text"))" },
        { "####### seven", R"(p("####### seven"))" },
        { "line one\nline two  \nline three", R"(p("line one line two" / "line three"))" },
        { "```JSON\n{\"a\": 1}\n```", R"(code[JSON]({"a": 1}))" },
        { "```\n```", "code[]()" },
        { "    indented\n", "code[](indented)" },
        { "> quoted\n>\n> - item", R"(quote(p("quoted") ul(li(p("item")))))" },
        { "5. five\n6. six", R"(ol5(li(p("five")) li(p("six"))))" },
        { "- a\n  - b\n    - c", R"(ul(li(p("a") ul(li(p("b") ul(li(p("c"))))))))" },
        { "- [x] done\n- [ ] open", R"(ul(li[x](p("done")) li[ ](p("open"))))" },
        { "| a | b |\n|---|:-:|\n| 1 | **2** |",
            R"(table(hrow(cell("a") cell^("b")) row(cell("1") cell^(**"2"))))" },
        { "---", "hr" },
        // Raw HTML stays text, images only leave their description, nothing is fetched.
        { "<b>hi</b> <img src=x>", R"(p("<b>hi</b> <img src=x>"))" },
        { "![a cat](https://x.io/cat.png)", R"(p("a cat"))" },
        { "&amp; &#233; &#x1F600; &#0; &bogus;", "p(\"& \u00e9 \U0001F600 \uFFFD &bogus;\")" },
        { "see https://example.com/a?b=1 now",
            R"(p("see " <https://example.com/a?b=1|"https://example.com/a?b=1"> " now"))" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsedTree(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.tree))
            << c.markdown;
}

TEST(MarkdownParser, ReadsFormulasByTheDollarSignRules)
{
    const struct
    {
        const char* markdown;
        const char* tree;
    } cases[] = {
        { "$x^2$", R"(p($x^2$))" },
        { "a $$\\frac{1}{2}$$ b", R"(p("a " $$\frac{1}{2}$$ " b"))" },
        // Display formulas may span lines, also with the pairs on lines of their own.
        { "$$\n\\sum_i x_i\n$$", R"(p($$\sum_i x_i $$))" },
        { "$$a\nb$$", R"(p($$a b$$))" },
        // Two prices on one line: the text between the dollar signs is a formula.
        { "costs $5 and $10 today", R"(p("costs " $5 and $ "10 today"))" },
        // An escaped dollar sign does not close an inline formula.
        { "$a\\$b$", R"(p($a\$b$))" },
        // An inline formula never crosses a line.
        { "$a\nb$", R"(p("$a b$"))" },
        { "`$x$`", R"(p(`"$x$"))" },
        { "$$$x$$$", R"(p("$$$x$$$"))" },
        { "\\$5 only", R"(p("$5 only"))" },
        { "[$x$](https://x.io)", R"(p(<https://x.io|$x$>))" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsedTree(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.tree))
            << c.markdown;
}

TEST(MarkdownParser, BoundsTheNestingOfContainersAndKeepsTheirText)
{
    // Quotes and lists nested beyond the bound join the deepest container kept; their text
    // stays (with the markers the bound left, in a long text). The tree is walked without recursion
    // here, so the test itself survives the unbounded tree.
    const auto depthAndText = [](const Block& root) {
        int deepest = 0;
        QString text;
        std::vector<std::pair<const Block*, int>> open { { &root, 0 } };
        while (!open.empty()) {
            const auto [block, depth] = open.back();
            open.pop_back();
            deepest = std::max(deepest, depth);
            for (const Span& span : block->spans)
                text += span.text;
            for (auto it = block->children.rbegin(); it != block->children.rend(); ++it)
                open.push_back({ &*it, depth + 1 });
        }
        return std::pair { deepest, text };
    };
    const struct
    {
        const char* name;
        QString markdown;
        int depth; // of the deepest paragraph, below the document
    } cases[] = {
        { "a few quotes", QStringLiteral("> ").repeated(3) + QStringLiteral("deep"), 4 },
        { "quotes at the bound", QStringLiteral("> ").repeated(32) + QStringLiteral("deep"), 33 },
        { "quotes past the bound", QStringLiteral("> ").repeated(33) + QStringLiteral("deep"), 33 },
        { "100,000 quotes", QStringLiteral("> ").repeated(100000) + QStringLiteral("deep"), 33 },
        { "100,000 bullet lists", QStringLiteral("- ").repeated(100000) + QStringLiteral("deep"),
            33 },
        { "100,000 ordered lists", QStringLiteral("1. ").repeated(100000) + QStringLiteral("deep"),
            33 },
        { "100,000 quoted lists", QStringLiteral("> - ").repeated(50000) + QStringLiteral("deep"),
            33 },
    };
    for (const auto& c : cases) {
        const auto parsed = VorixMarkdown::parse(c.markdown);
        ASSERT_TRUE(parsed) << c.name;
        const auto [depth, text] = depthAndText(parsed->root);
        EXPECT_EQ(depth, c.depth) << c.name;
        // In a long text, a line's markers past the bound show as written, before its text.
        EXPECT_TRUE(text.endsWith(QStringLiteral("deep"))) << c.name;
        EXPECT_EQ(text == QStringLiteral("deep"), c.markdown.size() <= VorixMarkdown::maxBlockText)
            << c.name;
    }
    // Items of a list past the bound stay apart, as paragraphs.
    EXPECT_EQ(parsedTree(QStringLiteral("> ").repeated(32) + QStringLiteral("- a\n")
                  + QStringLiteral("> ").repeated(32) + QStringLiteral("- b"))
                  .count(QStringLiteral("p(")),
        2);
}

TEST(MarkdownParser, BoundsTheNestingOfLinkBracketsAndKeepsTheirText)
{
    const auto nested = [](int levels) {
        return QStringLiteral("[").repeated(levels) + QStringLiteral("x")
            + QStringLiteral("](http://a.b)").repeated(levels);
    };
    // Within the bound, as CommonMark reads it: the innermost brackets make the link.
    EXPECT_EQ(parsedTree(nested(3)),
        QStringLiteral("p(\"[[\" <http://a.b|\"x\"> \"](http://a.b)](http://a.b)\")"));
    // Past it, the brackets beyond the bound are text; all of it is still shown, with one link.
    // (Unbounded, 10,000 levels take the parser over half a second.)
    for (const int levels : { 33, 10000 }) {
        const auto parsed = VorixMarkdown::parse(nested(levels));
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->root.children.size(), 1u);
        QString text;
        int links = 0;
        for (const Span& span : parsed->root.children.front().spans) {
            text += span.text;
            links += span.link.isEmpty() ? 0 : 1;
        }
        if (levels == 33) {
            // The innermost opening bracket is the link's own.
            EXPECT_EQ(text.toStdString(),
                (QStringLiteral("[").repeated(levels - 1) + QStringLiteral("x")
                    + QStringLiteral("](http://a.b)").repeated(levels - 1))
                    .toStdString());
            EXPECT_EQ(links, 1);
        } else {
            EXPECT_EQ(text, nested(levels));
        }
    }
    // Bare web addresses past their bound in one block are text; in another block, links again.
    const QString addresses = QStringLiteral("http://a.b ").repeated(600);
    const auto parsed = VorixMarkdown::parse(addresses + QStringLiteral("\n\nhttp://c.d"));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->root.children.size(), 2u);
    QString text;
    int links = 0;
    for (const Span& span : parsed->root.children.front().spans) {
        text += span.text;
        links += span.link.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(text, addresses.trimmed());
    EXPECT_EQ(links, 500);
    EXPECT_EQ(
        parsedTree(QStringLiteral("http://c.d")), QStringLiteral("p(<http://c.d|\"http://c.d\">)"));
    EXPECT_EQ(parsed->root.children.back().spans.front().link, QStringLiteral("http://c.d"));
    // Fenced code keeps its brackets as written, and a blank line closes every bracket.
    const QString many = QStringLiteral("[").repeated(40);
    EXPECT_EQ(parsedTree(QStringLiteral("```\n") + many + QStringLiteral("\n```\n")),
        QStringLiteral("code[](") + many + QLatin1Char(')'));
    EXPECT_EQ(parsedTree(many + QStringLiteral("\n\n[a](http://a.b)")),
        QStringLiteral("p(\"") + many + QStringLiteral("\") p(<http://a.b|\"a\">)"));
    // Fenced code opened in a quote or a list item ends with it, as the parser ends it: the
    // brackets after it are bounded as in any paragraph, which reads as it reads alone (taken for
    // code, 30,000 of them held the parser for seconds).
    for (const char* opener : { "> ```\n\n", "- ```\n\n", "> - ```\n\n" }) {
        const QString text = QString::fromUtf8(opener) + nested(40);
        EXPECT_TRUE(VorixMarkdown::prepare(text).parsed.contains("\\[")) << opener;
        EXPECT_TRUE(parsedTree(text).endsWith(QLatin1Char(' ') + parsedTree(nested(40)))) << opener;
    }
}

// Past the length bound, a line's marks are text; of a long one, the parser reads only the start
// and the end. The whole line still reads as written: its marks, its pairs of surrogates (a lone
// one as "?", as everywhere), the white space inside it, the break it ends with, in code too, in
// order, and as a link's target.
TEST(MarkdownParser, ALongLinePastTheBoundReadsAsWrittenWhole)
{
    // 19,991 characters, so that the bound falls 9 characters into the line after it.
    const QString first = QStringLiteral("a").repeated(19990);
    const QString marks = QStringLiteral("b").repeated(9)
        + QStringLiteral("*b* `c` [d](e) &amp; \\* _f_ ~~g~~ $h$ ").repeated(1000).trimmed();
    const QString pairs
        = QStringLiteral("b").repeated(10) + QStringLiteral("\U0001F600").repeated(15000);
    const QString lone = QStringLiteral("b").repeated(9) + QStringLiteral("y").repeated(10000)
        + QChar(0xD800) + QStringLiteral("y").repeated(10000);
    const QString spaced = QStringLiteral("b").repeated(9) + QStringLiteral("c")
        + QStringLiteral(" ").repeated(30000) + QStringLiteral("d");
    // An address whose domain comes before the bound (a masked dot would end it there).
    const QString shorter = first.left(19988);
    const QString url = QStringLiteral("https://a.b/") + QStringLiteral("c").repeated(30000);
    const auto paragraph = [&](const QString& text) { return "p(\"" + text + "\")"; };
    const struct
    {
        QString text;
        QString tree;
        bool elided = true;
    } cases[] = {
        { first + '\n' + marks, paragraph(first + ' ' + marks) },
        { first + '\n' + pairs, paragraph(first + ' ' + pairs) },
        { first + '\n' + pairs + 'z', paragraph(first + ' ' + pairs + 'z') },
        { first + '\n' + lone, paragraph(first + ' ' + QString(lone).replace(QChar(0xD800), '?')) },
        { first + '\n' + spaced + "  \ne", "p(\"" + first + ' ' + spaced + "\" / \"e\")" },
        { first + '\n' + marks + '\n' + pairs + '\n' + spaced,
            paragraph(first + ' ' + marks + ' ' + pairs + ' ' + spaced) },
        { "    " + first + "\n    " + marks, "code[](" + first + '\n' + marks + ')' },
        { shorter + '\n' + url, "p(\"" + shorter + " \" <" + url + "|\"" + url + "\">)" },
        // White space the parser drops at the line's end is no middle of it.
        { first + '\n' + spaced.chopped(1) + "\ne",
            "p(\"" + first + ' ' + spaced.chopped(1).trimmed() + "\" / \"e\")", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VorixMarkdown::prepare(c.text).elided.empty(), !c.elided)
            << c.tree.left(40).toStdString();
        const QString tree = parsedTree(c.text);
        EXPECT_EQ(tree.size(), c.tree.size()) << c.tree.left(40).toStdString();
        EXPECT_TRUE(tree == c.tree) << c.tree.left(40).toStdString();
    }
}

// Comments are taken out of a reply as the regular expression "<!--[\s\S]*?-->" takes them out,
// matched from the start: compared on texts of comment marks and text, with openers left unclosed
// and marks that overlap.
TEST(MarkdownSource, CommentsAreTakenOutFirstOpenerToFirstCloser)
{
    static const QRegularExpression comment(QStringLiteral("<!--[\\s\\S]*?-->"));
    const QString pieces[] = { QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("<!"),
        QStringLiteral("-"), QStringLiteral(">"), QStringLiteral("a"), QStringLiteral("\n") };
    QRandomGenerator random(5);
    for (int trial = 0; trial < 5000; ++trial) {
        QString text;
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        QString expected = text;
        expected.remove(comment);
        ASSERT_EQ(VorixMarkdown::withoutComments(text), expected) << text.toStdString();
    }
    // Many openers that nothing closes are read once, not once each.
    const QString unclosed = QStringLiteral("<!-- x ").repeated(100000);
    EXPECT_EQ(VorixMarkdown::withoutComments(unclosed), unclosed);
}
