#include "MarkdownOutline.h"

#include "Core/Markdown/MarkdownSource.h"

#include <md4c.h>

#include <algorithm>
#include <vector>

namespace VorixMarkdown {

namespace {

// A block the parser has open, with what is known of where it starts.
struct Open
{
    MD_BLOCKTYPE type = MD_BLOCK_DOC;
    // The line of its first text; -1 for none.
    int firstLine = -1;
    // Blocks closed before it was opened, to tell whether one closed inside it before its text,
    // and those of them that held no text.
    std::size_t leavesAtEnter = 0;
    std::size_t textlessAtEnter = 0;
    // How what stood above it when it was opened ends (`Scan::Ends`).
    int above = 0;
    // The line it starts on, when its lines show it; -1 when they do not.
    int start = -1;
    // A list item: how many items start on its line before it (items nested on one line).
    int markerIndex = 0;
    // A list: whether numbered, its first number, its marker (a bullet, or the delimiter after
    // the number), tight; how many items it has so far, and whether those read loose already.
    bool ordered = false;
    unsigned firstNumber = 1;
    char mark = '-';
    bool tight = true;
    int items = 0;
    bool looseSoFar = false;
    // A list item: its place in its list, how many blocks it holds, whether it is a task.
    int ordinal = 0;
    int children = 0;
    bool task = false;
    // A code block: fenced, with an info string.
    bool fenced = false;
    bool hasInfo = false;
};

struct Scan
{
    QStringView text;
    QList<qsizetype> starts;
    std::vector<bool> blank;
    std::vector<bool> hasText;
    std::vector<bool> fresh;
    // The bytes the parser reads, and where each line starts in them.
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<qsizetype> byteStarts;
    int cursor = 0;

    std::vector<Open> stack;
    // Blocks on the stack from this index on have had no text yet.
    std::size_t pending = 0;
    std::size_t leaves = 0;
    int quotes = 0;
    int lastTextLine = -1;
    // The line the last closed leaf ends on, when its lines show it (-2 when they do not), and
    // the blocks without text closed by then.
    int lastEnd = -1;
    std::size_t textlessAtEnd = 0;
    // Blocks closed that held no text.
    std::size_t textless = 0;
    // How the last closed block ends. The document gives no space below text and code, some below
    // a heading (never more than a paragraph or another heading asks above), a table's frame
    // below a table (a table under it keeps its own frame apart), and more below rules, quotes
    // and a paragraph that ends with a display formula.
    enum Ends { plain, heading, table, spaced };
    Ends lastEnds = plain;
    bool displayLast = false;
    int math = 0;
    Outline out;
    // Lines read before the text proper (items it starts inside, reopened): no start is there.
    int skip = 0;

    QStringView lineText(int line) const
    {
        qsizetype end = line + 1 < starts.size() ? starts[line + 1] : text.size();
        while (end > starts[line] && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
            --end;
        return text.mid(starts[line], end - starts[line]);
    }

    int lineAt(const char* at)
    {
        const qsizetype offset = at - begin;
        if (offset < byteStarts[std::size_t(cursor)]) {
            cursor = int(std::upper_bound(byteStarts.begin(), byteStarts.end(), offset)
                         - byteStarts.begin())
                - 1;
        }
        while (std::size_t(cursor) + 1 < byteStarts.size()
            && byteStarts[std::size_t(cursor) + 1] <= offset)
            ++cursor;
        return cursor;
    }

    void enter(MD_BLOCKTYPE type, void* detail)
    {
        if (type == MD_BLOCK_THEAD || type == MD_BLOCK_TBODY || type == MD_BLOCK_TR)
            return;
        Open block;
        block.type = type;
        block.leavesAtEnter = leaves;
        block.textlessAtEnter = textless;
        block.above = lastEnds;
        if (!stack.empty())
            ++stack.back().children;
        int markedLine = -1;
        switch (type) {
        case MD_BLOCK_UL: {
            const auto* d = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
            block.tight = d->is_tight != 0;
            block.mark = d->mark;
            break;
        }
        case MD_BLOCK_OL: {
            const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            block.ordered = true;
            block.firstNumber = d->start;
            block.mark = d->mark_delimiter;
            block.tight = d->is_tight != 0;
            break;
        }
        case MD_BLOCK_LI: {
            if (!stack.empty())
                block.ordinal = stack.back().items++;
            const auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            block.task = d->is_task != 0;
            if (d->is_task && d->task_mark_offset < MD_OFFSET(end - begin))
                markedLine = lineAt(begin + d->task_mark_offset);
            break;
        }
        case MD_BLOCK_CODE: {
            const auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            block.fenced = d->fence_char != 0;
            block.hasInfo = d->info.text != nullptr && d->info.size > 0 && d->info.text >= begin
                && d->info.text < end;
            if (block.hasInfo)
                markedLine = lineAt(d->info.text);
            break;
        }
        case MD_BLOCK_QUOTE:
            ++quotes;
            break;
        default:
            break;
        }
        // Lists opened before any text, each the first of the item above: what a text that
        // starts inside a list goes on with.
        if ((type == MD_BLOCK_UL || type == MD_BLOCK_OL) && lastTextLine < 0 && !block.tight)
            (stack.empty() ? out.leadingTopLoose : out.leadingInnerLoose) = true;
        if (type == MD_BLOCK_P || type == MD_BLOCK_LI || type == MD_BLOCK_H
            || type == MD_BLOCK_TH || type == MD_BLOCK_TD)
            displayLast = false;
        stack.push_back(block);
        // A task's box and a fence's info string are text on the block's first line.
        if (markedLine >= 0)
            textOn(markedLine);
    }

    void leave(MD_BLOCKTYPE type)
    {
        if (type == MD_BLOCK_THEAD || type == MD_BLOCK_TBODY || type == MD_BLOCK_TR
            || stack.empty())
            return;
        const Open block = stack.back();
        stack.pop_back();
        // The empty items of the list items reopened before the text proper close before its
        // first text; they are the lines the text starts with, not blocks of it.
        const bool reopened = skip > 0 && lastTextLine < 0 && type == MD_BLOCK_LI;
        if (!reopened) {
            ++leaves;
            if (block.firstLine < 0)
                ++textless;
        }
        pending = std::min(pending, stack.size());
        if (type == MD_BLOCK_P || type == MD_BLOCK_H || type == MD_BLOCK_CODE
            || type == MD_BLOCK_TABLE || type == MD_BLOCK_HR
            || (type == MD_BLOCK_LI && block.children == 0))
        {
            lastEnd = endOf(block);
            textlessAtEnd = textless;
        }
        switch (type) {
        case MD_BLOCK_P:
            lastEnds = displayLast ? spaced : plain;
            break;
        case MD_BLOCK_LI:
            // An item without blocks holds its text itself, or nothing, which shows as an empty
            // paragraph.
            if (block.children == 0)
                lastEnds = block.firstLine >= 0 && displayLast ? spaced : plain;
            break;
        case MD_BLOCK_CODE:
            lastEnds = plain;
            break;
        case MD_BLOCK_QUOTE:
            --quotes;
            lastEnds = spaced;
            break;
        case MD_BLOCK_H:
            lastEnds = heading;
            break;
        case MD_BLOCK_TABLE:
            lastEnds = table;
            break;
        case MD_BLOCK_HR:
            lastEnds = spaced;
            break;
        default:
            break;
        }
    }

    // The line a leaf just closed ends on: its last text's, or the line after it that closes
    // it (a heading's underline, a fence); -2 when its lines do not show it.
    int endOf(const Open& block) const
    {
        if (block.firstLine < 0)
            return -2;
        if (block.type == MD_BLOCK_H) {
            const QStringView first = lineText(block.firstLine);
            if (first.mid(contentStart(first)).startsWith(u'#'))
                return lastTextLine;
            const int underline = lastTextLine + 1;
            if (underline >= int(starts.size()))
                return -2;
            const QStringView line = lineText(underline);
            const QStringView marks = line.mid(contentStart(line)).trimmed();
            const bool isUnderline = !marks.isEmpty()
                && std::all_of(marks.begin(), marks.end(),
                    [&](QChar c) { return c == marks[0] && (c == u'=' || c == u'-'); });
            return isUnderline ? underline : -2;
        }
        if (block.type == MD_BLOCK_CODE && block.fenced) {
            // Blank lines after the last text are the code's own; its closer, if any, follows.
            int line = lastTextLine + 1;
            while (line < int(starts.size()) && blank[std::size_t(line)])
                ++line;
            if (line >= int(starts.size()))
                return -2;
            const QStringView text = lineText(line);
            const QStringView closer = text.mid(contentStart(text)).trimmed();
            const bool closes = closer.size() >= 3
                && std::all_of(closer.begin(), closer.end(),
                    [](QChar c) { return c == u'`' || c == u'~'; });
            return closes ? line : -2;
        }
        return lastTextLine;
    }

    void onText(const char* at, MD_SIZE size)
    {
        if (at < begin || at >= end || size == 0)
            return;
        if (math == 0
            && std::any_of(at, at + size,
                [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; }))
            displayLast = false;
        textOn(lineAt(at));
    }

    void textOn(int line)
    {
        hasText[std::size_t(line)] = true;
        int items = 0;
        for (std::size_t i = pending; i < stack.size(); ++i) {
            Open& block = stack[i];
            block.firstLine = line;
            block.start = startOf(block, line);
            if (block.type == MD_BLOCK_LI)
                block.markerIndex = items++;
            consider(i);
            // A list reads loose once two of its items, or two blocks of one of its items, stand
            // a blank line apart.
            if (i > 0 && block.start > 0 && blank[std::size_t(block.start - 1)]) {
                if (block.type == MD_BLOCK_LI && block.ordinal > 0)
                    stack[i - 1].looseSoFar = true;
                else if (stack[i - 1].type == MD_BLOCK_LI && stack[i - 1].children > 1 && i >= 2)
                    stack[i - 2].looseSoFar = true;
            }
        }
        pending = stack.size();
        lastTextLine = line;
    }

    // The line a block whose first text is on `line` starts on, or -1 when its lines do not show
    // it. Lines of it before its first text hold no text: lines that open it (a formula's dollar
    // signs, a fence, markers of empty items) and, in fenced code, blank lines. So nothing of it
    // may have closed before its text, and it starts at the first of the lines without text
    // before that text (for fenced code, before the fence) that follow a blank line or the end of
    // the block before it, with no block without text closed in between; a blank line within
    // would have closed any block but fenced code and list items, and an item opened by a line
    // without text that a blank line follows closes empty.
    int startOf(const Open& block, int line) const
    {
        if (block.leavesAtEnter != leaves)
            return -1;
        const Open& inner = stack.back();
        int k = line - 1;
        if (inner.type == MD_BLOCK_CODE && inner.fenced && !inner.hasInfo) {
            while (k >= 0 && blank[std::size_t(k)])
                --k;
            if (k < 0 || k == lastTextLine)
                return -1;
            --k;
        }
        while (k >= 0 && !blank[std::size_t(k)] && k != lastEnd && k != lastTextLine)
            --k;
        if (k >= 0 && !blank[std::size_t(k)]
            && (k != lastEnd || block.textlessAtEnter != textlessAtEnd))
            return -1;
        return k + 1;
    }

    // Whether a line may open a link reference definition, which is no block: its label closes
    // with a colon, or not on this line.
    static bool mayDefine(QStringView content)
    {
        if (!content.startsWith(u'['))
            return false;
        const qsizetype close = content.indexOf(u']');
        return close < 0 || content.mid(close + 1).startsWith(u':');
    }

    // Adds a start for the block at `index` of the stack if a text may be cut before it.
    void consider(std::size_t index)
    {
        const Open& block = stack[index];
        if (block.start <= skip || !fresh[std::size_t(block.start)] || block.above == spaced)
            return;
        if (!out.starts.isEmpty() && out.starts.back().line >= block.start)
            return;
        // Text that may open a link reference definition may turn out to be one, which is no
        // block, once the lines after it come; a line with a bar may turn out to be a table's
        // header, which a heading above leaves too little room for.
        const QStringView first = lineText(block.start);
        if (!block.task && mayDefine(first.mid(contentStart(first))))
            return;
        if (block.above == heading && first.contains(u'|'))
            return;
        if (index == 0) {
            // A list at the top level is cut between its items: a part that starts with a list
            // goes on with the list above it. A heading above leaves less space below it than
            // any block but a table asks above; a table above, as much as a table.
            // Whether a line starts a table shows on the line after it: under a table, that line
            // decides too, and must be complete.
            const bool isTable = block.type == MD_BLOCK_TABLE;
            const bool tableDecided = block.start + 2 < int(starts.size());
            if (block.type != MD_BLOCK_UL && block.type != MD_BLOCK_OL
                && (block.above == plain || (block.above == heading && !isTable)
                    || (block.above == table && isTable && tableDecided)))
                out.starts.append(BlockStart { block.start, {} });
            return;
        }
        if (block.type != MD_BLOCK_LI || block.ordinal == 0 || quotes > 0 || block.above != plain)
            return;
        // A list is spaced as a whole, tight or loose, and parts of a loose one may read tight.
        // Lists are cut only while tight, and cut again where one turns loose (`leadingLoose`);
        // but for a loose list at the top level cut between its own items, once the part before
        // the cut reads loose, whose item after the cut has text on its first line (the parser
        // reads an empty item, a blank line and such an item loose, not one whose text is on a
        // line of its own).
        const bool topLoose = !stack[0].tight;
        if (topLoose
            && (index != 1 || !stack[0].looseSoFar || block.firstLine != block.start))
            return;
        for (std::size_t i = 2; i < index; i += 2)
            if (!stack[i].tight)
                return;
        if (stack[0].start < 0)
            return;
        // The part after the cut is read with each list item it stands in reopened, without its
        // text; and above its own first item, an empty item numbered one before it in a numbered
        // list, with a blank line under it in a loose list: so that the lists number and space
        // their items as the whole does. None of them shows.
        QString containers;
        for (std::size_t i = 1; i <= index; i += 2) {
            const Open& item = stack[i];
            const Open& list = stack[i - 1];
            const bool own = i == index;
            if (own && !list.ordered && !topLoose)
                break;
            const int line = own ? block.start : item.start;
            if (line < 0 || (!own && !numberedAsItsList(i, item.start, item.markerIndex)))
                return;
            const QStringView text = lineText(line);
            const qsizetype at = markerColumn(text, own ? 0 : item.markerIndex);
            if (at < 0)
                return;
            const qsizetype length = listMarkerAt(text, at);
            if (own) {
                const QString marker = list.ordered
                    ? QString::number(qulonglong(list.firstNumber) + qulonglong(item.ordinal) - 1)
                        + QLatin1Char(list.mark)
                    : QString(QLatin1Char(list.mark));
                containers += QString(at, u' ') + marker
                    + (topLoose ? QStringLiteral("\n\n") : QStringLiteral("\n"));
                break;
            }
            // Reopened without text, an item's content stands one space past its marker (an item
            // reopened already, before the text proper, stays as it is).
            if (line >= skip
                && (at + length + 1 >= text.size() || text[at + length] != u' '
                    || text[at + length + 1] == u' ' || text[at + length + 1] == u'\t'))
                return;
            containers += QString(at, u' ') + text.mid(at, length).toString() + QLatin1Char('\n');
        }
        out.starts.append(BlockStart { block.start, containers, stack[0].start, topLoose });
    }

    // Where the `index`-th list marker of a line stands (markers of items that start on one line),
    // or -1 when the line is not such a line (or holds tabs, whose columns a reopened item would
    // not keep).
    static qsizetype markerColumn(QStringView line, int index)
    {
        qsizetype i = 0;
        for (int n = 0;; ++n) {
            while (i < line.size() && line[i] == u' ')
                ++i;
            if (i < line.size() && line[i] == u'\t')
                return -1;
            const qsizetype length = listMarkerAt(line, i);
            if (length == 0)
                return -1;
            if (n == index)
                return i;
            i += length;
        }
    }

    // Whether the list item at `index` of the stack, starting on `line` with its `marker`-th
    // marker there, is numbered as its list numbers it (always, in a bulleted list).
    bool numberedAsItsList(std::size_t index, int line, int marker) const
    {
        const Open& list = stack[index - 1];
        if (!list.ordered)
            return true;
        const QStringView text = lineText(line);
        const qsizetype at = markerColumn(text, marker);
        if (at < 0)
            return false;
        qsizetype digits = 0;
        while (at + digits < text.size() && text[at + digits].isDigit())
            ++digits;
        bool ok = false;
        const qulonglong written = text.mid(at, digits).toULongLong(&ok);
        return ok && written == qulonglong(list.firstNumber) + qulonglong(stack[index].ordinal);
    }
};

} // namespace

Outline outline(QStringView text, int skip)
{
    Scan scan;
    scan.text = text;
    scan.skip = skip;
    scan.starts = lineStarts(text);
    const std::size_t lines = std::size_t(scan.starts.size());
    scan.blank.resize(lines);
    for (int line = 0; line < int(lines); ++line)
        scan.blank[std::size_t(line)] = isBlankLine(scan.lineText(line));
    scan.hasText.assign(lines, false);
    PreparedSource prepared = prepare(text, true);
    scan.fresh = std::move(prepared.freshLines);
    const QByteArray& utf8 = prepared.parsed;
    scan.begin = utf8.constData();
    scan.end = utf8.constData() + utf8.size();
    scan.byteStarts.reserve(lines);
    scan.byteStarts.push_back(0);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n') {
            scan.byteStarts.push_back(i + 1);
        } else if (utf8[i] == '\r') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            scan.byteStarts.push_back(i + 1);
        }
    }

    MD_PARSER parser {};
    parser.flags = parserFlags();
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
        if (type != MD_BLOCK_DOC)
            static_cast<Scan*>(user)->enter(type, detail);
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* user) {
        if (type != MD_BLOCK_DOC)
            static_cast<Scan*>(user)->leave(type);
        return 0;
    };
    parser.enter_span = [](MD_SPANTYPE type, void*, void* user) {
        if (type == MD_SPAN_LATEXMATH || type == MD_SPAN_LATEXMATH_DISPLAY)
            ++static_cast<Scan*>(user)->math;
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* user) {
        auto* scan = static_cast<Scan*>(user);
        if (type == MD_SPAN_LATEXMATH || type == MD_SPAN_LATEXMATH_DISPLAY)
            --scan->math;
        if (type == MD_SPAN_LATEXMATH_DISPLAY)
            scan->displayLast = true;
        return 0;
    };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR* text, MD_SIZE size, void* user) {
        static_cast<Scan*>(user)->onText(text, size);
        return 0;
    };
    if (md_parse(scan.begin, MD_SIZE(utf8.size()), &parser, &scan) != 0) {
        Outline none;
        none.lines = std::move(scan.starts);
        return none;
    }

    for (int line = skip; line < int(lines); ++line) {
        if (scan.hasText[std::size_t(line)] || scan.blank[std::size_t(line)])
            continue;
        const QStringView content = scan.lineText(line).mid(contentStart(scan.lineText(line)));
        if (!content.startsWith(u'['))
            continue;
        const qsizetype close = content.indexOf(u']');
        if (close > 1 && content.indexOf(QLatin1StringView("]:"), close) == close)
            scan.out.definitionLines.append(line);
    }
    scan.out.lines = std::move(scan.starts);
    return std::move(scan.out);
}

} // namespace VorixMarkdown
