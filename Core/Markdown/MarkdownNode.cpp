/*
 * Compares parsed blocks and turns their inline spans back into text. The span functions take a
 * half-open range `from` to `to`, cut off at the end of the vector, so a caller can handle part of
 * a paragraph. Table rows build on the same flattening, adding link addresses and bars.
 */
#include "MarkdownNode.h"

#include <algorithm>

namespace VorixMarkdown {

bool Block::operator==(const Block& other) const
{
    // A field added to Block counts only once it is listed here. Comparing `children` comes back
    // to this operator, so nested blocks are compared to their full depth.
    return kind == other.kind && level == other.level && task == other.task
        && header == other.header && tight == other.tight && alignment == other.alignment
        && continued == other.continued && continues == other.continues
        && language == other.language && code == other.code && rest == other.rest
        && spans == other.spans && children == other.children;
}

QString formulaText(const QString& source, bool display)
{
    const QLatin1StringView dollars = display ? QLatin1StringView("$$") : QLatin1StringView("$");
    return dollars + source + dollars;
}

qsizetype plainLength(const std::vector<Span>& spans, std::size_t from, std::size_t to)
{
    qsizetype length = 0;
    for (std::size_t i = from; i < to && i < spans.size(); ++i) {
        const Span& span = spans[i];
        // Must match what `plainText` appends: inline source `x^2` counts 3 + 2 = 5, display 3 + 4
        // = 7.
        length += span.kind == Span::Kind::LineBreak ? 1
            : span.kind == Span::Kind::InlineMath    ? span.text.size() + 2
            : span.kind == Span::Kind::DisplayMath   ? span.text.size() + 4
                                                     : span.text.size();
    }
    return length;
}

bool shownAsWritten(const std::vector<Span>& spans, std::size_t from, std::size_t to)
{
    // Both ends are clamped before the unsigned subtraction, so a range past the end counts 0
    // runs; `from` must not exceed `to`. Testing runs first keeps the length loop to at most
    // `maxStyledParagraphRuns` spans.
    return std::min(to, spans.size()) - std::min(from, spans.size()) > maxStyledParagraphRuns
        || plainLength(spans, from, to) > maxStyledParagraphText;
}

QString plainText(const std::vector<Span>& spans, std::size_t from, std::size_t to)
{
    QString out;
    for (std::size_t i = from; i < to && i < spans.size(); ++i) {
        const Span& span = spans[i];
        switch (span.kind) {
        case Span::Kind::Text:
            out += span.text;
            break;
        case Span::Kind::LineBreak:
            out += QLatin1Char('\n');
            break;
        case Span::Kind::InlineMath:
        case Span::Kind::DisplayMath:
            out += formulaText(span.text, span.kind == Span::Kind::DisplayMath);
            break;
        }
    }
    return out;
}

namespace {

// A cell's text as a line shows it, its links as written ("[text](address)"), so a row shown as
// text keeps where its links lead.
QString cellLine(const std::vector<Span>& spans)
{
    QString out;
    for (std::size_t i = 0; i < spans.size();) {
        std::size_t end = i + 1;
        // Neighbours with the same target form one group, so a link split by styling gets one pair
        // of brackets.
        while (end < spans.size() && spans[end].link == spans[i].link)
            ++end;
        const QString text = plainText(spans, i, end);
        if (spans[i].link.isEmpty())
            out += text;
        else
            out += QLatin1Char('[') + text + QLatin1String("](") + spans[i].link + QLatin1Char(')');
        i = end;
    }
    return out;
}

} // namespace

QString tableRowLine(const Block& row)
{
    QString line = QStringLiteral("|");
    // Bars are escaped after the cell is flattened, which covers those in formulas and addresses
    // too: cells `a|b` and `c` give `| a\|b | c |`.
    for (const Block& cell : row.children)
        line += QLatin1Char(' ')
            + cellLine(cell.spans).replace(QLatin1Char('|'), QLatin1String("\\|"))
            + QLatin1String(" |");
    return line;
}

} // namespace VorixMarkdown
