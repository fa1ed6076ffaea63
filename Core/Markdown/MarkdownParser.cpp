#include "MarkdownParser.h"

#include "Core/Markdown/GraphemeCut.h"
#include "Core/Markdown/MarkdownSource.h"

#include <md4c.h>

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace VorixMarkdown {

namespace {

struct NamedEntity
{
    const char* name;
    char16_t code;
};

// The references that turn up in model output; anything rarer stays as written.
constexpr std::array namedEntities { NamedEntity { "amp", u'&' }, NamedEntity { "lt", u'<' },
    NamedEntity { "gt", u'>' }, NamedEntity { "quot", u'"' }, NamedEntity { "apos", u'\'' },
    NamedEntity { "nbsp", u'\u00A0' }, NamedEntity { "copy", u'\u00A9' },
    NamedEntity { "reg", u'\u00AE' }, NamedEntity { "trade", u'\u2122' },
    NamedEntity { "hellip", u'\u2026' }, NamedEntity { "mdash", u'\u2014' },
    NamedEntity { "ndash", u'\u2013' }, NamedEntity { "laquo", u'\u00AB' },
    NamedEntity { "raquo", u'\u00BB' }, NamedEntity { "times", u'\u00D7' },
    NamedEntity { "divide", u'\u00F7' }, NamedEntity { "deg", u'\u00B0' },
    NamedEntity { "plusmn", u'\u00B1' }, NamedEntity { "middot", u'\u00B7' },
    NamedEntity { "bull", u'\u2022' }, NamedEntity { "euro", u'\u20AC' },
    NamedEntity { "pound", u'\u00A3' }, NamedEntity { "yen", u'\u00A5' },
    NamedEntity { "cent", u'\u00A2' }, NamedEntity { "sect", u'\u00A7' },
    NamedEntity { "para", u'\u00B6' }, NamedEntity { "larr", u'\u2190' },
    NamedEntity { "rarr", u'\u2192' }, NamedEntity { "uarr", u'\u2191' },
    NamedEntity { "darr", u'\u2193' }, NamedEntity { "le", u'\u2264' },
    NamedEntity { "ge", u'\u2265' }, NamedEntity { "ne", u'\u2260' },
    NamedEntity { "zwj", u'\u200D' }, NamedEntity { "shy", u'\u00AD' } };

// Quotes, lists and list items nested deeper than this are not kept as blocks of their own: what
// they hold joins the deepest container that is kept, as plain paragraphs. Everything that walks
// the tree (the document builder, comparison, even its destruction) recurses once per level, so
// the bound keeps any reply from exhausting the stack.
constexpr int maxContainerDepth = 32;

// The line of the parsed bytes a position stands on, read forward from the last position asked
// about (the parser reports its text in order), with a mark every so often for one behind it.
// Lines break after "\r\n", "\n" or "\r", as the parser breaks them.
class LineCounter
{
public:
    // `firstLine`: the line the bytes start on, in a text read in parts.
    LineCounter(const char* begin, const char* end, int firstLine)
        : m_begin(begin)
        , m_size(end - begin)
        , m_line(firstLine)
    {
        m_marks.push_back({ 0, firstLine });
    }

    int lineOf(qsizetype offset)
    {
        offset = std::clamp<qsizetype>(offset, 0, m_size);
        if (offset < m_at) {
            const auto mark = std::prev(std::upper_bound(m_marks.begin(), m_marks.end(), offset,
                [](qsizetype at, const std::pair<qsizetype, int>& m) { return at < m.first; }));
            m_at = mark->first;
            m_line = mark->second;
        }
        for (; m_at < offset; ++m_at) {
            const char c = m_begin[m_at];
            if (c == '\n' || (c == '\r' && (m_at + 1 >= m_size || m_begin[m_at + 1] != '\n')))
                ++m_line;
            if (m_at + 1 - m_marks.back().first >= markEvery)
                m_marks.push_back({ m_at + 1, m_line });
        }
        m_seen = true;
        return m_line;
    }

    // The first line after the one the last position asked about stands on (from the first line,
    // before any was asked about) that holds anything but white space; `line` when none does.
    int nextWrittenLine(int line)
    {
        if (m_seen && line != m_line)
            return line;
        qsizetype at = m_at;
        int found = m_line;
        bool breakSeen = !m_seen;
        for (; at < m_size; ++at) {
            const char c = m_begin[at];
            if (c == '\n' || (c == '\r' && (at + 1 >= m_size || m_begin[at + 1] != '\n'))) {
                ++found;
                breakSeen = true;
            } else if (breakSeen && c != ' ' && c != '\t' && c != '\r') {
                break;
            }
        }
        if (at >= m_size)
            return line;
        lineOf(at);
        return found;
    }

private:
    static constexpr qsizetype markEvery = 1 << 16;
    const char* m_begin;
    qsizetype m_size;
    qsizetype m_at = 0;
    int m_line;
    bool m_seen = false;
    std::vector<std::pair<qsizetype, int>> m_marks;
};

// Builds the tree from the parser's callbacks. Open blocks live on a stack by value and move
// into their parent when they close, so no pointer into a growing vector is ever kept.
struct Builder
{
    // The bytes the parser reads, and the same bytes unmasked, where its text is read from.
    const char* begin = nullptr;
    const char* end = nullptr;
    const PreparedSource* prepared = nullptr;
    mutable QByteArray scratch;
    // The parser's `size` bytes at `text` as written (masked marks unmasked).
    const char* readable(const char* text, qsizetype size) const
    {
        return text >= begin && text < end ? prepared->written(text - begin, size, scratch) : text;
    }
    std::vector<Block> stack;
    int emphasis = 0;
    int strong = 0;
    int code = 0;
    int strike = 0;
    std::vector<QString> links;
    // The open code block's text, in UTF-8: made a string once when the block ends, not grown a
    // line at a time (a block of many lines would otherwise be copied over and over).
    QByteArray codeBytes;
    // Where complete blocks go as they come, when somewhere (see `flush`), and for each block on
    // the stack whether it went there open.
    BlockSink* sink = nullptr;
    qsizetype flushEvery = 0;
    qsizetype sinceFlush = 0;
    std::vector<bool> opened;
    // The leaf being read (a code block, a paragraph) went to the sink in this many parts so far,
    // the last of them ending on `leafPartLine`; the characters it holds now.
    int leafParts = 0;
    int leafPartLine = -1;
    qsizetype leafCharacters = 0;
    // The line a code block's first line is on, and how many of its lines were handed on.
    int codeFirstLine = -1;
    int codeLinesHandedOn = 0;
    // The lines of the parsed text, to tell each block the lines it stands on.
    LineCounter* lines = nullptr;
    // The last line a block was found on.
    int knownLine = -1;
    bool inMath = false;
    int mathFirstLine = -1;
    int mathLastLine = -1;
    bool displayMath = false;
    bool mathBroken = false;
    QString mathSource;

    Block& top() { return stack.back(); }

    static void markLine(Block& block, int line)
    {
        if (line < 0)
            return;
        if (block.firstLine < 0 || line < block.firstLine)
            block.firstLine = line;
        block.lastLine = std::max(block.lastLine, line);
    }

    // The line the parser's text at `parsed` stands on; -1 for text that is not in the input
    // (a soft break's space).
    int lineOf(const char* parsed) const
    {
        return parsed >= begin && parsed < end ? lines->lineOf(parsed - begin) : -1;
    }

    // Text was found on `line`: the block it went to stands on that line.
    void noteLine(int line)
    {
        if (line < 0 || stack.empty())
            return;
        knownLine = std::max(knownLine, line);
        // Every block open stands on it too: a block handed on open (see `flush`) knows where
        // it starts before any of its blocks is complete.
        for (Block& open : stack)
            markLine(open, line);
        Block& block = top();
        if (!holdsSpans(block.kind) && implicitOpen && !block.children.empty())
            markLine(block.children.back(), line);
    }

    // A block of nothing the parser reports as text (a rule, an empty item or code block) stands
    // on the first written line after the text before it.
    void placeTextless(Block& block)
    {
        const bool leaf = block.kind == Block::Kind::ThematicBreak
            || block.kind == Block::Kind::CodeBlock || block.kind == Block::Kind::Heading
            || block.kind == Block::Kind::Paragraph
            || (block.kind == Block::Kind::ListItem && block.children.empty());
        if (!leaf || block.firstLine >= 0)
            return;
        const int line = lines->nextWrittenLine(knownLine);
        if (line < 0)
            return;
        block.firstLine = block.lastLine = line;
        knownLine = std::max(knownLine, line);
    }

    static bool holdsSpans(Block::Kind kind)
    {
        return kind == Block::Kind::Paragraph || kind == Block::Kind::Heading
            || kind == Block::Kind::TableCell;
    }

    // Tight list items carry their text without a paragraph; give it one, so that every span
    // lives in a block that holds spans.
    std::vector<Span>& spanTarget()
    {
        if (!holdsSpans(top().kind)) {
            if (top().children.empty() || top().children.back().kind != Block::Kind::Paragraph
                || !implicitOpen) {
                Block paragraph;
                paragraph.kind = Block::Kind::Paragraph;
                top().children.push_back(std::move(paragraph));
                implicitOpen = true;
            }
            return top().children.back().spans;
        }
        return top().spans;
    }
    bool implicitOpen = false;

    std::uint8_t flags() const
    {
        std::uint8_t f = 0;
        if (emphasis > 0)
            f |= Emphasized;
        if (strong > 0)
            f |= StronglyEmphasized;
        if (code > 0)
            f |= Code;
        if (strike > 0)
            f |= Strikethrough;
        return f;
    }

    void appendText(const QString& text)
    {
        if (text.isEmpty())
            return;
        auto& spans = spanTarget();
        const std::uint8_t f = flags();
        const QString link = links.empty() ? QString() : links.back();
        if (!spans.empty() && spans.back().kind == Span::Kind::Text && spans.back().flags == f
            && spans.back().link == link) {
            spans.back().text += text;
            return;
        }
        spans.push_back(Span { Span::Kind::Text, f, text, link });
    }

    // Appends the parser's text, in UTF-8, to the last span when it is styled alike. A reply's
    // text comes in many small pieces (every escape and every mark the parser weighs is one of
    // its own), so plain ASCII is appended without making a string of its own.
    void appendUtf8(const char* text, qsizetype size)
    {
        if (size <= 0)
            return;
        QString& target = textSpan();
        const bool ascii = std::all_of(
            text, text + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            target.append(QLatin1StringView(text, size));
        else
            target.append(QString::fromUtf8(text, size));
    }

    // The text span the parser's next text joins: the last one when styled alike, else a new one.
    QString& textSpan()
    {
        auto& spans = spanTarget();
        const std::uint8_t f = flags();
        const bool sameLink = spans.empty() ? false
            : links.empty()                 ? spans.back().link.isEmpty()
                                            : spans.back().link == links.back();
        QString* target = nullptr;
        if (!spans.empty() && spans.back().kind == Span::Kind::Text && spans.back().flags == f
            && sameLink) {
            target = &spans.back().text;
        } else {
            spans.push_back(
                Span { Span::Kind::Text, f, QString(), links.empty() ? QString() : links.back() });
            target = &spans.back().text;
        }
        return *target;
    }

    // The source and the middles of its lines the parser did not read (MarkdownSource.h).
    QStringView source;
    const std::vector<PreparedSource::Elision>* elided = nullptr;

    // The first left-out middle that the parser's text at `parsed` stands in, if any.
    const PreparedSource::Elision* elisionIn(const char* parsed, qsizetype size) const
    {
        if (elided->empty() || parsed < begin || parsed >= end)
            return nullptr;
        const qsizetype at = parsed - begin;
        const auto it = std::lower_bound(elided->begin(), elided->end(), at,
            [](const PreparedSource::Elision& e, qsizetype offset) { return e.at < offset; });
        return it != elided->end() && it->at < at + size ? &*it : nullptr;
    }

    // The parser's text, left-out middles read from the source, as the builder reads it.
    QString readText(const char* parsed, qsizetype size) const
    {
        QString out;
        while (const auto* e = elisionIn(parsed, size)) {
            const qsizetype head = e->at - (parsed - begin);
            out += QString::fromUtf8(readable(parsed, head), head);
            appendShown(out, source.mid(e->from, e->length));
            parsed += head + 1;
            size -= head + 1;
        }
        return out + QString::fromUtf8(readable(parsed, size), size);
    }

    // Source text as the parser's bytes would carry it: a surrogate without its pair as "?".
    static void appendShown(QString& target, QStringView text)
    {
        // Megabytes of text hold no surrogate at all mostly.
        const qsizetype size = text.size();
        qsizetype i = skipToMaybe(text, 0xF800, 0xD800, 0);
        for (; i < size; ++i) {
            if (!text[i].isSurrogate())
                continue;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            target.append(QString::fromUtf8(text.toUtf8()));
            return;
        }
        target.append(text);
    }

    // A left-out middle, where the parser's text would have been, on `line`. A middle can be
    // megabytes: with a sink, a paragraph takes it in parts, handed on as the text read is.
    void elidedText(QStringView text, int line)
    {
        if (!stack.empty() && top().kind == Block::Kind::CodeBlock) {
            codeBytes.append(text.toUtf8());
        } else if (inMath) {
            appendShown(mathSource, text);
        } else if (!sink || top().kind != Block::Kind::Paragraph) {
            appendShown(textSpan(), text);
        } else {
            for (qsizetype from = 0; from < text.size();) {
                qsizetype size = std::min(text.size() - from, 2 * flushEvery);
                if (from + size < text.size() && text[from + size - 1].isHighSurrogate())
                    ++size;
                appendShown(textSpan(), text.mid(from, size));
                from += size;
                leafCharacters += size;
                handOnLongParagraph(line);
            }
        }
    }

    QString attribute(const MD_ATTRIBUTE& attr) const
    {
        QString out;
        for (int i = 0; attr.substr_offsets[i] < attr.size; ++i) {
            const auto from = attr.substr_offsets[i];
            const auto to = attr.substr_offsets[i + 1];
            const QString piece = readText(attr.text + from, qsizetype(to - from));
            out += attr.substr_types[i] == MD_TEXT_ENTITY ? decodeEntity(piece) : piece;
        }
        return out;
    }

    // For each block the parser has open, whether it is on `stack`.
    std::vector<bool> kept;
    int containerDepth = 0;

    static bool isContainer(MD_BLOCKTYPE type)
    {
        return type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL
            || type == MD_BLOCK_LI;
    }

    // A list is kept only with room for its items; an item only inside a kept list.
    bool keeps(MD_BLOCKTYPE type) const
    {
        switch (type) {
        case MD_BLOCK_QUOTE:
            return containerDepth < maxContainerDepth;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            return containerDepth + 2 <= maxContainerDepth;
        case MD_BLOCK_LI:
            return kept.empty() || kept.back();
        default:
            return true;
        }
    }

    // A text read in parts (partEnds): the quote and the list a part leaves open for the next
    // one (`carryOut` of them), which the parser closes at the part's end and opens again at the
    // next one's start; neither is taken in. A close of a block that may be one of them is held
    // back until the parser reads on, so that one at the part's end is known as such.
    int carryOut = 0;
    int carryIn = 0;
    int carried = 0;
    std::vector<MD_BLOCKTYPE> held;

    // The closes held back, taken in: the parser read on after them.
    void settle()
    {
        for (const MD_BLOCKTYPE type : std::exchange(held, {}))
            leaveBlock(type);
    }

    void leave(MD_BLOCKTYPE type)
    {
        if (type == MD_BLOCK_DOC) {
            // The end of a part: the document stays, and what it carries stays open.
            if (carryOut > 0) {
                if (int(held.size()) != carryOut)
                    throw std::logic_error("a part ends without what it carries open");
                held.clear();
                carryIn = carried = carryOut;
            }
            settle();
            return;
        }
        if (carryOut > 0 && isContainer(type)
            && int(kept.size()) - 1 - int(held.size()) <= carryOut) {
            held.push_back(type);
            return;
        }
        settle();
        leaveBlock(type);
    }

    // The parser opens again what the part before carries open.
    void takeCarried(MD_BLOCKTYPE type)
    {
        const std::size_t at = std::size_t(1 + carried - carryIn);
        const Block::Kind kind = type == MD_BLOCK_QUOTE ? Block::Kind::Quote
            : type == MD_BLOCK_UL                       ? Block::Kind::BulletList
            : type == MD_BLOCK_OL                       ? Block::Kind::OrderedList
            : type == MD_BLOCK_LI                       ? Block::Kind::ListItem
                                                        : Block::Kind::Document;
        if (at >= stack.size() || stack[at].kind != kind)
            throw std::logic_error("a part does not go on in what the part before carries");
        --carryIn;
    }

    void enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        // A text read in parts: each part's blocks go on in the one document.
        if (type == MD_BLOCK_DOC && !stack.empty())
            return;
        if (carryIn > 0) {
            takeCarried(type);
            return;
        }
        leafCharacters = 0;
        implicitOpen = false;
        if (type != MD_BLOCK_THEAD && type != MD_BLOCK_TBODY) {
            const bool keep = keeps(type);
            kept.push_back(keep);
            if (!keep)
                return;
            if (isContainer(type))
                ++containerDepth;
        }
        Block block;
        switch (type) {
        case MD_BLOCK_DOC:
            block.kind = Block::Kind::Document;
            break;
        case MD_BLOCK_QUOTE:
            block.kind = Block::Kind::Quote;
            break;
        case MD_BLOCK_UL:
            block.kind = Block::Kind::BulletList;
            block.tight = static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0;
            break;
        case MD_BLOCK_OL: {
            const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            block.kind = Block::Kind::OrderedList;
            block.level = int(d->start);
            block.tight = d->is_tight != 0;
            break;
        }
        case MD_BLOCK_LI: {
            const auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            block.kind = Block::Kind::ListItem;
            if (d->is_task)
                block.task = (d->task_mark == 'x' || d->task_mark == 'X') ? 'x' : ' ';
            break;
        }
        case MD_BLOCK_HR:
            block.kind = Block::Kind::ThematicBreak;
            break;
        case MD_BLOCK_H:
            block.kind = Block::Kind::Heading;
            block.level = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
            break;
        case MD_BLOCK_CODE: {
            const auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            block.kind = Block::Kind::CodeBlock;
            codeBytes.clear();
            codeIndent = 0;
            codeLine = fencedCodeStart(*d);
            leafCharacters = 0;
            codeFirstLine = -1;
            codeLinesHandedOn = 0;
            if (d->lang.text != nullptr)
                block.language = attribute(d->lang);
            break;
        }
        case MD_BLOCK_TABLE: {
            // Room for every row and cell at once: a long table is otherwise moved over and
            // over as it grows.
            const auto* d = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail);
            block.kind = Block::Kind::Table;
            tableColumns = d->col_count;
            tableRowsKept = 0;
            tableRows = tableColumns > unsigned(maxTableColumns)
                ? 0
                : std::min(maxTableRows, maxTableCells / std::max(1, int(tableColumns)));
            block.children.reserve(std::min<std::size_t>(
                std::size_t(d->head_row_count) + d->body_row_count, std::size_t(tableRows)));
            break;
        }
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            return; // rows carry their header flag themselves
        case MD_BLOCK_TR:
            block.kind = Block::Kind::TableRow;
            block.header = headerSection;
            block.children.reserve(tableColumns);
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: {
            block.kind = Block::Kind::TableCell;
            const auto align = static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align;
            block.alignment = align == MD_ALIGN_LEFT ? Block::Alignment::Left
                : align == MD_ALIGN_CENTER           ? Block::Alignment::Center
                : align == MD_ALIGN_RIGHT            ? Block::Alignment::Right
                                                     : Block::Alignment::Default;
            break;
        }
        case MD_BLOCK_HTML: // switched off; should it come, its text is shown as a paragraph
        case MD_BLOCK_P:
            block.kind = Block::Kind::Paragraph;
            break;
        }
        stack.push_back(std::move(block));
        opened.push_back(false);
    }

    static bool holdsBlocks(Block::Kind kind)
    {
        return kind == Block::Kind::Document || kind == Block::Kind::Quote
            || kind == Block::Kind::BulletList || kind == Block::Kind::OrderedList
            || kind == Block::Kind::ListItem;
    }

    // Hands every complete block to the sink, in order: each open block's blocks, the open block
    // after them (as a shell, the first time) and its blocks in turn, down to the innermost block
    // that holds blocks. The text of an item whose paragraph is still open stays.
    void flush()
    {
        sinceFlush = 0;
        for (std::size_t level = 0; level < stack.size(); ++level) {
            Block& block = stack[level];
            if (!holdsBlocks(block.kind))
                return;
            if (level > 0 && !opened[level]) {
                Block shell = block;
                shell.children.clear();
                sink->open(std::move(shell));
                opened[level] = true;
            }
            std::size_t complete = block.children.size();
            if (level + 1 == stack.size() && implicitOpen && complete > 0)
                --complete;
            for (std::size_t i = 0; i < complete; ++i)
                sink->add(std::move(block.children[i]));
            block.children.erase(
                block.children.begin(), block.children.begin() + qsizetype(complete));
        }
    }

    void leaveBlock(MD_BLOCKTYPE type)
    {
        implicitOpen = false;
        if (type == MD_BLOCK_THEAD || type == MD_BLOCK_TBODY || kept.empty())
            return;
        const bool wasKept = kept.back();
        kept.pop_back();
        if (!wasKept)
            return;
        if (isContainer(type))
            --containerDepth;
        if (stack.size() < 2)
            return; // the document stays as the result
        Block block = std::move(stack.back());
        const bool wasOpened = opened.back();
        stack.pop_back();
        opened.pop_back();
        if (block.kind == Block::Kind::CodeBlock) {
            if (codeBytes.endsWith('\n'))
                codeBytes.chop(1);
            block.code = QString::fromUtf8(codeBytes);
            codeBytes.clear();
        }
        if (block.kind == Block::Kind::CodeBlock || block.kind == Block::Kind::Paragraph
            || block.kind == Block::Kind::Table) {
            // The last part of a leaf handed on in parts.
            if (leafParts > 0) {
                block.continued = true;
                block.firstLine = block.kind != Block::Kind::CodeBlock ? leafPartLine
                    : codeFirstLine < 0                                ? -1
                                        : codeFirstLine + codeLinesHandedOn;
            }
            leafParts = 0;
            leafCharacters = 0;
        }
        placeTextless(block);
        markLine(top(), block.firstLine);
        markLine(top(), block.lastLine);
        if (wasOpened) {
            // Its first blocks went on already: the rest follows them, and it ends there.
            for (Block& child : block.children)
                sink->add(std::move(child));
            sink->close();
            return;
        }
        if (block.kind == Block::Kind::TableRow) {
            // A row past the bounds, and every row after it, is kept as text.
            if (tableRowsKept >= tableRows
                || std::any_of(block.children.begin(), block.children.end(), [](const Block& cell) {
                       return plainLength(cell.spans, 0, cell.spans.size()) > maxTableCellText;
                   }))
                tableRows = tableRowsKept;
            if (tableRowsKept >= tableRows) {
                QString& rest = top().rest;
                if (!rest.isEmpty())
                    rest += QLatin1Char('\n');
                rest += tableRowLine(block);
                if (sink && rest.size() >= 2 * flushEvery)
                    handOnTable();
                return;
            }
            ++tableRowsKept;
        }
        top().children.push_back(std::move(block));
        // Blocks count too, text or not (a text of rules).
        sinceFlush += 16;
        if (sink && sinceFlush >= flushEvery)
            flush();
    }

    bool headerSection = false;
    ParseControl* control = nullptr;
    unsigned tableColumns = 0;
    // The rows the table being read keeps as blocks, and how many it kept so far.
    int tableRows = 0;
    int tableRowsKept = 0;

    void enterSpan(MD_SPANTYPE type, void* detail)
    {
        switch (type) {
        case MD_SPAN_EM:
            ++emphasis;
            break;
        case MD_SPAN_STRONG:
            ++strong;
            break;
        case MD_SPAN_CODE:
            ++code;
            break;
        case MD_SPAN_DEL:
            ++strike;
            break;
        case MD_SPAN_A:
            links.push_back(attribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href));
            break;
        case MD_SPAN_LATEXMATH:
        case MD_SPAN_LATEXMATH_DISPLAY:
            inMath = true;
            displayMath = type == MD_SPAN_LATEXMATH_DISPLAY;
            mathBroken = false;
            mathSource.clear();
            mathFirstLine = mathLastLine = -1;
            break;
        case MD_SPAN_IMG: // only the alternative text is shown; images are never fetched
        case MD_SPAN_WIKILINK:
        case MD_SPAN_U:
            break;
        }
    }

    void leaveSpan(MD_SPANTYPE type)
    {
        switch (type) {
        case MD_SPAN_EM:
            --emphasis;
            break;
        case MD_SPAN_STRONG:
            --strong;
            break;
        case MD_SPAN_CODE:
            --code;
            break;
        case MD_SPAN_DEL:
            --strike;
            break;
        case MD_SPAN_A:
            if (!links.empty())
                links.pop_back();
            break;
        case MD_SPAN_LATEXMATH:
        case MD_SPAN_LATEXMATH_DISPLAY: {
            inMath = false;
            if (mathBroken) {
                // An inline formula may not cross a line: what looked like one is ordinary text.
                appendText(QLatin1Char('$') + mathSource + QLatin1Char('$'));
                break;
            }
            const QString link = links.empty() ? QString() : links.back();
            spanTarget().push_back(
                Span { displayMath ? Span::Kind::DisplayMath : Span::Kind::InlineMath, flags(),
                    mathSource, link });
            noteLine(mathFirstLine);
            noteLine(mathLastLine);
            break;
        }
        case MD_SPAN_IMG:
        case MD_SPAN_WIKILINK:
        case MD_SPAN_U:
            break;
        }
    }

    void text(MD_TEXTTYPE type, const MD_CHAR* parsed, MD_SIZE size)
    {
        if (const auto* e = elisionIn(parsed, size)) {
            const MD_SIZE head = MD_SIZE(e->at - (parsed - begin));
            if (head > 0)
                text(type, parsed, head);
            elidedText(source.mid(e->from, e->length), lineOf(parsed + head));
            if (size > head + 1)
                text(type, parsed + head + 1, size - head - 1);
            return;
        }
        const int line = lineOf(parsed);
        if (parsed >= begin && parsed < end)
            lastTextEnd = std::max(lastTextEnd, parsed + size);
        sinceFlush += qsizetype(size);
        // Once the text is in its block, that block knows the line.
        struct Noted
        {
            Builder* builder;
            int line;
            ~Noted() { builder->noteLine(line); }
        } noted { this, line };
        const MD_CHAR* text = readable(parsed, qsizetype(size));
        if (!stack.empty() && top().kind == Block::Kind::CodeBlock) {
            // The first text read on a line of its own tells which line the code starts on.
            if (codeFirstLine < 0 && line >= 0)
                codeFirstLine = line - codeLinesHandedOn - int(codeBytes.count('\n'));
            if (type == MD_TEXT_NULLCHAR) {
                codeBytes.append("\xEF\xBF\xBD"); // U+FFFD
            } else if (parsed < begin || parsed >= end) {
                // The parser hands a code line's indentation over as spaces of its own, a tab
                // counted as the columns it reaches: held until the line's text shows what was
                // written there.
                if (std::all_of(text, text + size, [](char c) { return c == ' '; })) {
                    codeIndent += qsizetype(size);
                    return;
                }
                // The line's end. A line of white space only has no text of its own: its
                // indentation is read from the line after the last one that had.
                const char* lineEnd = codeLine;
                while (lineEnd && lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
                    ++lineEnd;
                if (lineEnd && codeIndent > 0)
                    appendCodeIndent(lineEnd);
                codeBytes.append(QByteArray(std::exchange(codeIndent, 0), ' '));
                codeBytes.append(text, qsizetype(size));
                codeLine = nullptr;
                if (lineEnd && lineEnd < end) {
                    lineEnd
                        += lineEnd[0] == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1;
                    codeLine = lineEnd < end ? lineEnd : nullptr;
                }
            } else {
                appendCodeIndent(parsed);
                codeBytes.append(text, qsizetype(size));
                codeLine = parsed;
            }
            if (sink && codeBytes.size() >= 2 * flushEvery)
                handOnCode();
            return;
        }
        if (inMath) {
            // The parser hands a line break inside a formula over as a space that is not part of
            // the input; only a display formula may hold one.
            const bool lineBreak
                = type == MD_TEXT_SOFTBR || type == MD_TEXT_BR || parsed < begin || parsed >= end;
            if (lineBreak && !displayMath)
                mathBroken = true;
            if (line >= 0) {
                mathFirstLine = mathFirstLine < 0 ? line : mathFirstLine;
                mathLastLine = std::max(mathLastLine, line);
            }
            mathSource
                += lineBreak ? QStringLiteral(" ") : QString::fromUtf8(text, qsizetype(size));
            return;
        }
        switch (type) {
        case MD_TEXT_NULLCHAR:
            appendText(QString(QChar(0xFFFD)));
            break;
        case MD_TEXT_BR: {
            auto& spans = spanTarget();
            spans.push_back(Span { Span::Kind::LineBreak, flags(), {}, {} });
            break;
        }
        case MD_TEXT_SOFTBR:
            appendText(QStringLiteral(" "));
            break;
        case MD_TEXT_ENTITY:
            appendText(decodeEntity(QString::fromUtf8(text, qsizetype(size))));
            break;
        default:
            // A paragraph's text can come as one run of megabytes: with a sink, it is taken in
            // parts, handed on as the text read is.
            for (MD_SIZE from = 0; from < size;) {
                MD_SIZE part = size - from;
                if (sink && part > 2 * flushEvery) {
                    part = MD_SIZE(2 * flushEvery);
                    while (from + part < size && (text[from + part] & 0xC0) == 0x80)
                        ++part;
                }
                appendUtf8(text + from, qsizetype(part));
                from += part;
                leafCharacters += qsizetype(part);
                handOnLongParagraph(line);
            }
            return;
        }
        leafCharacters += qsizetype(size);
        handOnLongParagraph(line);
    }

    // The indentation held for the code line whose text starts at `parsed`: the tabs and spaces
    // written right before it that reach as many columns (tab stops every four), so code copies
    // with its tabs (a Makefile's recipe lines need them). Spaces where the written ones cannot
    // be told apart (a tab only partly inside the indentation).
    qsizetype codeIndent = 0;
    // Where the code line being read stands in the parsed bytes, once a line of the block had
    // text: a line of white space only is then found as the one after it.
    const char* codeLine = nullptr;
    // The end of the last text read from the parsed bytes of this part (null at a part's start).
    const char* lastTextEnd = nullptr;

    // The line after a fenced code block's opening fence: the first line after the last text
    // read that holds three of the fence's marks (its info string's line, when it has one).
    const char* fencedCodeStart(const MD_BLOCK_CODE_DETAIL& detail) const
    {
        if (detail.fence_char == 0)
            return nullptr;
        const char* at = lastTextEnd ? lastTextEnd : begin;
        if (detail.info.text && detail.info.text >= begin && detail.info.text < end)
            at = detail.info.text;
        const char fence[] = { detail.fence_char, detail.fence_char, detail.fence_char };
        while (at < end) {
            const char* lineEnd
                = std::find_if(at, end, [](char c) { return c == '\n' || c == '\r'; });
            const bool opening = std::search(at, lineEnd, fence, fence + 3) != lineEnd
                || (detail.info.text >= at && detail.info.text < lineEnd);
            at = lineEnd;
            if (at < end)
                at += at[0] == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1;
            if (opening)
                return at < end ? at : nullptr;
        }
        return nullptr;
    }

    void appendCodeIndent(const char* parsed)
    {
        const qsizetype indent = std::exchange(codeIndent, 0);
        if (indent == 0)
            return;
        const char* lineStart = parsed;
        while (lineStart > begin && lineStart[-1] != '\n' && lineStart[-1] != '\r')
            --lineStart;
        const auto advance = [](qsizetype column, char c) {
            return c == '\t' ? column + 4 - column % 4 : (c & 0xC0) == 0x80 ? column : column + 1;
        };
        qsizetype end = 0;
        for (const char* at = lineStart; at < parsed; ++at)
            end = advance(end, *at);
        qsizetype column = 0;
        for (const char* at = lineStart; at < parsed; ++at) {
            if (column == end - indent
                && std::all_of(at, parsed, [](char c) { return c == ' ' || c == '\t'; })) {
                codeBytes.append(at, parsed - at);
                return;
            }
            column = advance(column, *at);
        }
        codeBytes.append(QByteArray(indent, ' '));
    }

    // A paragraph read past the bounds of a styled one goes on in parts of about two flushes.
    void handOnLongParagraph(int line)
    {
        if (sink && top().kind == Block::Kind::Paragraph
            && leafCharacters > (leafParts == 0 ? maxStyledParagraphText : 2 * flushEvery))
            handOnParagraph(line >= 0 ? line : knownLine);
    }

    // A leaf too long to hold whole goes to the sink in parts as it is read, after every block
    // complete before it.
    void handOn(Block&& part, int firstLine, int lastLine)
    {
        flush();
        part.continued = leafParts > 0;
        part.continues = true;
        part.firstLine = firstLine;
        part.lastLine = std::max(firstLine, lastLine);
        ++leafParts;
        sink->add(std::move(part));
    }

    // Code in whole lines, but for the last line read, which stays (with its line break) for
    // the part the block ends with. Its lines are counted from the code's first line.
    void handOnCode()
    {
        const qsizetype cut = codeBytes.lastIndexOf('\n', codeBytes.size() - 2);
        if (cut < 0)
            return;
        Block part;
        part.kind = Block::Kind::CodeBlock;
        part.language = top().language;
        part.code = QString::fromUtf8(codeBytes.constData(), cut);
        codeBytes.remove(0, cut + 1);
        const int lines = int(part.code.count(u'\n'));
        const int first = codeFirstLine < 0 ? -1 : codeFirstLine + codeLinesHandedOn;
        codeLinesHandedOn += lines + 1;
        handOn(std::move(part), first, first < 0 ? -1 : first + lines);
    }

    // A table's rows kept as text: the table with its rows kept as blocks first, then its text.
    void handOnTable()
    {
        Block& table = top();
        Block part;
        part.kind = Block::Kind::Table;
        part.rest = std::move(table.rest);
        table.rest.clear();
        part.children = std::move(table.children);
        table.children.clear();
        const int line = knownLine;
        const int first = leafParts > 0 ? leafPartLine : table.firstLine;
        leafPartLine = line;
        handOn(std::move(part), first, line);
    }

    // A paragraph past the bounds, shown as written: in its runs read so far.
    void handOnParagraph(int line)
    {
        Block part;
        part.kind = Block::Kind::Paragraph;
        part.spans = std::move(top().spans);
        top().spans.clear();
        leafCharacters = 0;
        // The last grapheme read may go on in text not read yet (a mark, the other half of a
        // flag), and may have begun in a run before the last: it stays for the next part, so
        // that the parts meet between graphemes.
        std::size_t kept = part.spans.size();
        QString tail;
        while (kept > 0 && part.spans[kept - 1].kind == Span::Kind::Text && tail.size() < 64)
            tail.prepend(part.spans[--kept].text);
        qsizetype at = tail.size() > 1 ? GraphemeCut::before(tail, tail.size() - 1) : 0;
        if (at >= tail.size())
            at = 0;
        if (!tail.isEmpty() && (at > 0 || kept > 0)) {
            qsizetype offset = 0;
            for (std::size_t i = kept; i < part.spans.size(); ++i) {
                Span& span = part.spans[i];
                const qsizetype size = span.text.size();
                if (offset + size > at) {
                    const qsizetype from = std::max<qsizetype>(0, at - offset);
                    Span rest = span;
                    rest.text = span.text.mid(from);
                    span.text.truncate(from);
                    leafCharacters += rest.text.size();
                    top().spans.push_back(std::move(rest));
                }
                offset += size;
            }
            while (part.spans.size() > kept && part.spans.back().text.isEmpty())
                part.spans.pop_back();
        }
        markLine(top(), line);
        const int first = leafParts > 0 ? leafPartLine : top().firstLine;
        leafPartLine = line;
        handOn(std::move(part), first, line);
    }
};

template <typename F> int guarded(F&& f)
{
    // No exception may unwind through the C parser; any failure aborts the parse instead.
    try {
        f();
        return 0;
    } catch (...) {
        return 1;
    }
}

} // namespace

QString decodeEntity(QStringView entity)
{
    if (entity.size() < 3 || entity.front() != QLatin1Char('&')
        || entity.back() != QLatin1Char(';'))
        return entity.toString();
    const QStringView body = entity.mid(1, entity.size() - 2);
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex
            = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return entity.toString();
        // Zero, surrogates and values past Unicode become the replacement character, as
        // CommonMark asks.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    for (const auto& e : namedEntities)
        if (body == QLatin1String(e.name))
            return QString(QChar(e.code));
    return entity.toString();
}

namespace {

// Parses one part of a text, whose first line is `firstLine`, into `builder`.
bool parsePart(QStringView source, int firstLine, Builder& builder)
{
    const PreparedSource prepared = prepare(source);
    const QByteArray& utf8 = prepared.parsed;
    builder.begin = utf8.constData();
    builder.end = utf8.constData() + utf8.size();
    // What was read last lies in the part before, whose bytes are gone.
    builder.lastTextEnd = nullptr;
    LineCounter lines(builder.begin, builder.end, firstLine);
    builder.lines = &lines;
    builder.prepared = &prepared;
    // A part starts a block of its own: the text an item held without a paragraph (a tight
    // one, as an item alone in a part reads) is not joined by the next part's.
    builder.implicitOpen = false;
    builder.source = source;
    builder.elided = &prepared.elided;

    MD_PARSER parser {};
    parser.abi_version = 0;
    parser.flags = parserFlags();
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
        auto* b = static_cast<Builder*>(user);
        // Told to stop, the parser ends here: one part can be the whole of a long text.
        if (b->control && b->control->stopped())
            return 1;
        return guarded([&] {
            b->settle();
            if (type == MD_BLOCK_THEAD)
                b->headerSection = true;
            else if (type == MD_BLOCK_TBODY)
                b->headerSection = false;
            b->enterBlock(type, detail);
        });
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* user) {
        return guarded([&] { static_cast<Builder*>(user)->leave(type); });
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* user) {
        auto* b = static_cast<Builder*>(user);
        return guarded([&] {
            b->settle();
            b->enterSpan(type, detail);
        });
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* user) {
        auto* b = static_cast<Builder*>(user);
        return guarded([&] {
            b->settle();
            b->leaveSpan(type);
        });
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
        auto* b = static_cast<Builder*>(user);
        return guarded([&] {
            b->settle();
            b->text(type, text, size);
        });
    };
    const bool done = md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &builder) == 0;
    builder.lines = nullptr;
    builder.elided = nullptr;
    return done;
}

// Parses `source` into `builder`, in parts of about `every` characters where it can be cut
// (partEnds); false when the parser gave up.
bool parseWith(const QString& source, Builder& builder, qsizetype every)
{
    qsizetype from = 0;
    int line = 0;
    const std::vector<PartEnd> ends = partEnds(source, every);
    bool inItem = false;
    ParseControl* control = builder.control;
    for (const PartEnd& end : ends) {
        if (control && control->stopped())
            return false;
        QStringView part = QStringView(source).mid(from, end.at - from);
        // A part that starts in an item is read with a bullet that opens it again.
        QString opened;
        if (inItem) {
            opened = part.toString().replace(0, 2, QStringLiteral("- "));
            part = opened;
        }
        builder.carryOut = end.carried;
        if (!parsePart(part, line, builder))
            return false;
        inItem = end.inItem;
        line = end.line;
        if (control && control->read)
            control->read->fetch_add(end.at - from, std::memory_order_relaxed);
        from = end.at;
    }
    return !builder.stack.empty() && builder.carryIn == 0;
}

} // namespace

std::shared_ptr<const ParsedMarkdown> parse(const QString& source, qsizetype partLength)
{
    Builder builder;
    if (!parseWith(source, builder, partLength))
        return nullptr;
    auto result = std::make_shared<ParsedMarkdown>();
    result->source = source;
    result->root = std::move(builder.stack.front());
    return result;
}

bool parseInto(const QString& source, BlockSink& sink, qsizetype every, ParseControl* control)
{
    Builder builder;
    builder.sink = &sink;
    builder.control = control;
    builder.flushEvery = every;
    if (!parseWith(source, builder, defaultPartLength))
        return false;
    builder.flush();
    return true;
}

} // namespace VorixMarkdown
