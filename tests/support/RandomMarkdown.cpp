/*
 * Builds a Markdown text by drawing from two tables, single blocks and repeated runs, until it is
 * long enough. Every choice comes from the caller's generator, so the same generator state gives
 * the same reply, and a change to the tables or to the order of the draws changes what a seed
 * yields.
 */
#include "RandomMarkdown.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <iterator>

QString VorixTest::randomMarkdownReply(QRandomGenerator& random, qsizetype length)
{
    static const char* const blocks[] = {
        "A paragraph of prose with **bold**, `code` and $x^2$ in it.\n",
        "Two lines of prose,\nthe second one lazy.\n",
        "## A heading\n",
        "##\n",
        "#\n",
        "### c\n",
        "Setext heading\n---\n",
        "- one\n- two\n  - nested\n",
        "1. first\n\n   loose paragraph\n2) second\n",
        "> quoted\n>\n> more\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\n",
        "```python\nx = 1\n\nnot a cut\n```\n",
        "~~~~\n~~~\n\ninside\n~~~~~\n",
        "$$\na\n\nb\n$$\n",
        "    indented code\n\n    more code\n",
        "<!-- a comment\n\nthat goes on -->\n",
        "***\n",
        "See [the docs][ref], [Other][] and [a link](https://example.com/inline).\n",
        "[ref]: https://example.com/ref\n",
        "[other]:\n  https://example.com/other \"Other\"\n",
        "> [quoted]: https://example.com/quoted\n\nUses [quoted].\n",
    };
    // Stretches without a blank line: a first line, then one unit repeated.
    struct Run
    {
        const char* first;
        const char* unit; // %1 is the unit's number, from 1
    };
    // arg() replaces every %1 of a unit, so the link's text and address share one number. An empty
    // first line leaves the units at the top level.
    static const Run runs[] = {
        { "", "- [link %1](https://example.com/%1) and [ref]\n" },
        { "- Findings\n", "  - point %1 with **bold** text\n" },
        { "", "%1. numbered step\n" },
        { "", "Heading %1\n===\n" },
        { "", "## Part %1\nSome *prose* about it.\n- an item\n> a quote\n" },
        { "", "A line of a long paragraph, number %1,\n" },
    };
    QString text;
    const bool crlf = random.bounded(4) == 0;
    // Whole blocks are added, so the reply can run past the length; a length of 0 gives an empty
    // reply.
    while (text.size() < length) {
        if (random.bounded(4) == 0) {
            const Run& run = runs[random.bounded(int(std::size(runs)))];
            text += QString::fromUtf8(run.first);
            // Long stretches in long replies, a few units in short ones.
            const int count = 1 + random.bounded(int(std::clamp<qsizetype>(length / 100, 1, 80)));
            // A length of 1000 gives 1 to 10 units, and 8000 or more gives 1 to 80.
            for (int i = 1; i <= count; ++i)
                text += QString::fromUtf8(run.unit).arg(i);
        } else {
            text += QString::fromUtf8(blocks[random.bounded(int(std::size(blocks)))]);
        }
        // Blocks and units end in a line feed already, so this one makes the blank line.
        text += QStringLiteral("\n");
    }
    if (crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}
