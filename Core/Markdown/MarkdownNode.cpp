#include "MarkdownNode.h"

namespace VorixMarkdown {

bool Block::operator==(const Block& other) const
{
    // The whole code of a cut code block is read only on its first part.
    return kind == other.kind && level == other.level && task == other.task
        && header == other.header && tight == other.tight && alignment == other.alignment
        && continued == other.continued && continues == other.continues
        && language == other.language && code == other.code && rest == other.rest
        && (continued || wholeCode == other.wholeCode) && spans == other.spans
        && children == other.children;
}

QString formulaText(const QString& source, bool display)
{
    const QLatin1StringView dollars = display ? QLatin1StringView("$$") : QLatin1StringView("$");
    return dollars + source + dollars;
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

QString tableRowLine(const Block& row)
{
    QString line = QStringLiteral("|");
    for (const Block& cell : row.children)
        line += QLatin1Char(' ')
            + plainText(cell.spans, 0, cell.spans.size())
                  .replace(QLatin1Char('|'), QLatin1String("\\|"))
            + QLatin1String(" |");
    return line;
}

} // namespace VorixMarkdown
