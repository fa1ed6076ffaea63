#include "MarkdownSource.h"

#include <md4c.h>

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace VorixMarkdown {

namespace {

int advance(int column, QChar c) { return c == u'\t' ? column + 4 - column % 4 : column + 1; }

// The markers a line opens with (quote markers, list markers and the white space between them)
// and where the content after them starts.
struct LinePrefix
{
    int quotes = 0;
    bool listItem = false;
    qsizetype contentStart = 0;
    int contentColumn = 0;
    // Columns of white space between the last marker (or the line's start) and the content.
    int indent = 0;
    // Where the first marker past `maxLineMarkers` stands; -1 for a line with fewer.
    qsizetype pastBound = -1;
};

} // namespace

qsizetype listMarkerAt(QStringView line, qsizetype i)
{
    qsizetype m = i;
    if (m < line.size() && (line[m] == u'-' || line[m] == u'*' || line[m] == u'+')) {
        ++m;
    } else {
        while (m < line.size() && m - i < 9 && line[m].isDigit())
            ++m;
        if (m == i || m >= line.size() || (line[m] != u'.' && line[m] != u')'))
            return 0;
        ++m;
    }
    if (m == line.size() || line[m] == u' ' || line[m] == u'\t')
        return m - i;
    return 0;
}

namespace {

LinePrefix prefixOf(QStringView line)
{
    LinePrefix prefix;
    qsizetype i = 0;
    int column = 0;
    int markers = 0;
    for (;;) {
        const int before = column;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            column = advance(column, line[i++]);
        prefix.indent = column - before;
        const qsizetype marker = i < line.size() && line[i] == u'>' ? 1 : listMarkerAt(line, i);
        if (marker == 0)
            break;
        // An ordered item's marker is escaped at its delimiter ("12\."), a bullet or a quote's
        // at itself.
        if (++markers > maxLineMarkers && prefix.pastBound < 0)
            prefix.pastBound = line[i].isDigit() ? i + marker - 1 : i;
        if (line[i] == u'>')
            ++prefix.quotes;
        else
            prefix.listItem = true;
        i += marker;
        column += int(marker);
    }
    prefix.contentStart = i;
    prefix.contentColumn = column;
    return prefix;
}

// A fence opener or closer at the start of a line's content: its character and length.
std::pair<QChar, qsizetype> fenceMarks(QStringView content)
{
    if (content.isEmpty() || (content[0] != u'`' && content[0] != u'~'))
        return { QChar(), 0 };
    qsizetype n = 0;
    while (n < content.size() && content[n] == content[0])
        ++n;
    // A backtick fence's info string holds no backtick (else it is code in a line of text).
    if (n < 3 || (content[0] == u'`' && content.mid(n).contains(u'`')))
        return { QChar(), 0 };
    return { content[0], n };
}

// Fenced code as the bounds see it: it runs while its lines keep the quote markers it was opened
// with and, opened after a list marker, stay indented into that item; then up to its closer.
struct Fence
{
    QChar mark;
    qsizetype length = 0;
    int quotes = 0;
    int listColumn = 0;
};

enum class InFence { no, yes, closes };

InFence inFence(QStringView line, const Fence& fence)
{
    qsizetype i = 0;
    int column = 0;
    for (int quotes = 0; quotes < fence.quotes; ++quotes) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            column = advance(column, line[i++]);
        if (i >= line.size() || line[i] != u'>')
            return InFence::no;
        ++i;
        ++column;
    }
    const QStringView rest = line.mid(i);
    if (isBlankLine(rest))
        return InFence::yes;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        column = advance(column, line[i++]);
    if (column < fence.listColumn)
        return InFence::no;
    const auto [mark, length] = fenceMarks(line.mid(i));
    if (mark == fence.mark && length >= fence.length && isBlankLine(line.mid(i + length)))
        return InFence::closes;
    return InFence::yes;
}

// Whether a line is a heading: one to six "#", then white space or the line's end.
bool isHeadingLine(QStringView content)
{
    qsizetype marks = 0;
    while (marks < content.size() && content[marks] == u'#')
        ++marks;
    return marks >= 1 && marks <= 6
        && (marks == content.size() || content[marks] == u' ' || content[marks] == u'\t');
}

// Whether a line starts a block of its own that ends any paragraph before it: a list item, a
// heading, the start of a quote, or a row of a table begun above. A line that only starts with
// "#" or "|" goes on with the paragraph above it, as the parser reads it (a table begins only
// with a paragraph's first line).
bool startsOwnBlock(const LinePrefix& prefix, QStringView content, int previousQuotes, bool inTable)
{
    if (prefix.listItem || prefix.quotes > previousQuotes)
        return true;
    return isHeadingLine(content) || (inTable && content.startsWith(u'|'));
}

// A line of rule characters, a table's delimiter row or a heading underline: its marks are its
// block's own and stay as they are past the bound.
bool isRuleLike(QStringView content)
{
    for (QChar c : content)
        if (c != u'-' && c != u'=' && c != u'*' && c != u'_' && c != u':' && c != u'|' && c != u' '
            && c != u'\t')
            return false;
    return true;
}

// An inline mark the parser weighs: ASCII punctuation, but for the table's cell bar.
bool isMark(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`')
        || u == u'{' || u == u'}' || u == u'~';
}

// ASCII with its marks masked.
const std::array<char, 128>& maskMap()
{
    static const std::array<char, 128> map = [] {
        std::array<char, 128> out {};
        for (int c = 0; c < 128; ++c)
            out[std::size_t(c)] = isMark(QChar(c)) ? 'x' : char(c);
        return out;
    }();
    return map;
}

// The middle of a line masked from `from` on that the parser need not read, as a range of the
// line; empty when there is none. The parser drops white space at the ends of a line and of a
// table cell, so what is kept on either side holds text of its own (not a cell bar) nearest the
// middle; the middle holds nothing the parser reads even masked: no cell bar and no NUL (which it
// reports apart). So the one letter read in its place is text within the same run of text.
std::pair<qsizetype, qsizetype> elidable(QStringView line, qsizetype from)
{
    constexpr qsizetype keep = 64;
    qsizetype begin = from + keep;
    qsizetype end = line.size() - keep;
    if (end - begin < minElided)
        return {};
    // No surrogate pair is split.
    if (line[begin].isLowSurrogate())
        ++begin;
    if (line[end].isLowSurrogate())
        --end;
    const auto space = [](QChar c) { return c.unicode() <= u' '; };
    qsizetype before = begin - 1;
    while (before >= from && space(line[before]))
        --before;
    qsizetype after = end;
    while (after < line.size() && space(line[after]))
        ++after;
    if (before < from || line[before] == u'|' || after == line.size() || line[after] == u'|')
        return {};
    const QStringView middle = line.mid(begin, end - begin);
    if (middle.contains(u'|') || middle.contains(QChar(0)))
        return {};
    return { begin, end };
}

// Bytes given back what they hold no more: a conversion to UTF-8 keeps room for three bytes a
// character, which for a reply of megabytes is megabytes more than its text.
QByteArray fitted(QByteArray bytes)
{
    if (bytes.capacity() - bytes.size() > 4096)
        bytes.squeeze();
    return bytes;
}

// The bytes a text takes in UTF-8, at most (a lone surrogate is counted as three).
qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (const QChar c : text)
        size += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    return size;
}

// The source as UTF-8 with a backslash before each escaped position and, past the bounds, the
// marks masked and the `middles` left out; the masked marks as written too. One pass: the texts
// can be megabytes, and every copy of them costs more than the parse saves.
void encode(QStringView source, const QList<qsizetype>& escapes,
    const QList<std::pair<qsizetype, qsizetype>>& masked,
    const QList<std::pair<qsizetype, qsizetype>>& middles, PreparedSource& out)
{
    const qsizetype room = utf8Size(source) + escapes.size();
    // Room made as it is asked for: a resize would round it up to the next power of two.
    out.parsed = QByteArray(room, Qt::Uninitialized);
    if (!masked.isEmpty())
        out.maskedAt.assign(std::size_t(room / 64 + 1), 0);
    char* parsed = out.parsed.data();
    qsizetype written = 0;
    const auto hide = [&](qsizetype at, char byte) {
        out.maskedAt[std::size_t(at / 64)] |= std::uint64_t(1) << (at % 64);
        out.masked.append(byte);
    };
    const auto put = [&](char byte, char masked) {
        parsed[written] = masked;
        if (masked != byte)
            hide(written, byte);
        ++written;
    };
    const char16_t* data = source.utf16();
    const qsizetype size = source.size();
    qsizetype escape = 0;
    qsizetype stretch = 0;
    qsizetype middle = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (middle < middles.size() && middles[middle].first == i) {
            const auto [from, to] = middles[middle++];
            out.elided.push_back({ written, from, to - from });
            put('x', 'x');
            i = to - 1;
            continue;
        }
        if (escape < escapes.size() && escapes[escape] == i) {
            put('\\', '\\');
            ++escape;
        }
        while (stretch < masked.size() && masked[stretch].second <= i)
            ++stretch;
        const bool mask = stretch < masked.size() && masked[stretch].first <= i;
        // ASCII up to the next escape or the next start or end of a masked stretch, the bulk of
        // any text, in one go.
        qsizetype until = size;
        if (escape < escapes.size())
            until = std::min(until, escapes[escape]);
        if (stretch < masked.size())
            until = std::min(until, mask ? masked[stretch].second : masked[stretch].first);
        if (middle < middles.size())
            until = std::min(until, middles[middle].first);
        qsizetype j = i;
        char* to = parsed + written;
        if (mask) {
            const char* map = maskMap().data();
            for (; j < until && data[j] < 0x80 && data[j] != u'\\'; ++j, ++to) {
                *to = map[data[j]];
                if (*to != char(data[j]))
                    hide(to - parsed, char(data[j]));
            }
        } else {
            while (j < until && data[j] < 0x80)
                *to++ = char(data[j++]);
        }
        written += j - i;
        if (j > i) {
            i = j - 1;
            continue;
        }
        char32_t c = data[i];
        // A surrogate without its pair becomes "?", as Qt writes it.
        if (QChar::isSurrogate(c)
            && !(QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])))
            c = u'?';
        if (c < 0x80) {
            // A bar escaped for a table cell keeps its backslash.
            const bool hidden
                = mask && isMark(QChar(c)) && !(c == u'\\' && i + 1 < size && data[i + 1] == u'|');
            put(char(c), hidden ? 'x' : char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c))
            c = QChar::surrogateToUcs4(char16_t(c), data[++i]);
        char bytes[4];
        int n = 0;
        if (c < 0x800) {
            bytes[n++] = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            bytes[n++] = char(0xE0 | (c >> 12));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            bytes[n++] = char(0xF0 | (c >> 18));
            bytes[n++] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        }
        bytes[n++] = char(0x80 | (c & 0x3F));
        for (int k = 0; k < n; ++k)
            put(bytes[k], bytes[k]);
    }
    out.parsed.truncate(written);
    out.parsed = fitted(std::move(out.parsed));
    out.masked.squeeze();
    out.maskedBefore.reserve(out.maskedAt.size());
    std::uint32_t before = 0;
    for (const std::uint64_t word : out.maskedAt) {
        out.maskedBefore.push_back(before);
        before += std::uint32_t(std::popcount(word));
    }
}

} // namespace

unsigned parserFlags()
{
    return MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS
        | MD_FLAG_NOHTML | MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS;
}

bool isBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

qsizetype contentStart(QStringView line) { return prefixOf(line).contentStart; }

qsizetype indexOfAscii(QStringView text, QLatin1StringView needle, qsizetype from)
{
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    const QChar first = QLatin1Char(needle.front());
    for (qsizetype at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1))
        if (text.mid(at).startsWith(needle))
            return at;
    return -1;
}

qsizetype skipToMaybe(QStringView text, char16_t mask, char16_t value, qsizetype from)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    const std::uint64_t masks = 0x0001000100010001ULL * mask;
    const std::uint64_t values = 0x0001000100010001ULL * value;
    qsizetype i = from;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // A lane that matches is zero after the xor; a borrow marks it (and only a zero lane
        // can start one).
        const std::uint64_t lanes = (word & masks) ^ values;
        if (((lanes - 0x0001000100010001ULL) & ~lanes & 0x8000800080008000ULL) != 0)
            return i;
    }
    return std::min(i, size);
}

QString withoutComments(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> kept;
    return withoutComments(text, kept);
}

QString withoutComments(const QString& text, std::vector<std::pair<qsizetype, qsizetype>>& kept)
{
    kept.assign(1, { 0, 0 });
    qsizetype open = indexOfAscii(text, QLatin1StringView("<!--"));
    if (open < 0)
        return text;
    QString out;
    qsizetype from = 0;
    while (open >= 0) {
        const qsizetype close = indexOfAscii(text, QLatin1StringView("-->"), open + 4);
        // No closer: no opener after this one has one either.
        if (close < 0)
            break;
        if (out.isEmpty())
            out.reserve(text.size());
        out += QStringView(text).mid(from, open - from);
        from = close + 3;
        kept.push_back({ out.size(), from });
        open = indexOfAscii(text, QLatin1StringView("<!--"), from);
    }
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

qsizetype nextLineStart(QStringView text, qsizetype start)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = start; i < size; ++i) {
        const char16_t c = data[i];
        if (c > u'\r')
            continue;
        if (c == u'\n')
            return i + 1;
        if (c == u'\r')
            return i + 1 < size && data[i + 1] == u'\n' ? i + 2 : i + 1;
    }
    return size;
}

namespace {

// A line that is a thematic break at the margin: three or more of one of "-", "*", "_", and
// white space.
bool isThematicBreak(QStringView line)
{
    QChar mark;
    int marks = 0;
    for (const QChar c : line) {
        if (c == u' ' || c == u'\t')
            continue;
        if ((c != u'-' && c != u'*' && c != u'_') || (marks > 0 && c != mark))
            return false;
        mark = c;
        ++marks;
    }
    return marks >= 3;
}

// A line of nothing but "=" or nothing but "-" (then white space): under a paragraph's line, it
// makes the paragraph a heading.
bool isSetextUnderline(QStringView line)
{
    if (line.isEmpty() || (line[0] != u'=' && line[0] != u'-'))
        return false;
    qsizetype i = 0;
    while (i < line.size() && line[i] == line[0])
        ++i;
    return isBlankLine(line.mid(i));
}

// The markers that open a line of a long quote or list that can be read in parts (see partEnds):
// a quote marker and a space, a bullet and a space, or both; empty for any other line.
QStringView itemRun(QStringView line)
{
    qsizetype at = line.startsWith(QLatin1StringView("> ")) ? 2 : 0;
    if (at + 1 < line.size() && (line[at] == u'-' || line[at] == u'*' || line[at] == u'+')
        && line[at + 1] == u' ' && !isThematicBreak(line.mid(at)))
        return line.left(at + 2);
    return {};
}

} // namespace

std::vector<PartEnd> partEnds(QStringView text, qsizetype every)
{
    std::vector<PartEnd> ends;
    // A link reference is defined by "[label]:" anywhere and used anywhere: such a text is
    // parsed whole.
    if (every <= 0 || text.size() <= every || indexOfAscii(text, QLatin1StringView("]:")) >= 0) {
        ends.push_back({ text.size() });
        return ends;
    }
    qsizetype partStart = 0;
    int lineNumber = 0;
    const auto cut = [&](qsizetype start, int carried, bool inItem = false) {
        if (start - partStart < every)
            return;
        ends.push_back({ start, lineNumber, carried, inItem });
        partStart = start;
    };
    // A line at the margin that is neither a quote nor a list marker.
    const auto atMargin = [](QStringView line) {
        const char16_t first = line.isEmpty() ? 0 : line[0].unicode();
        return first > u' ' && first < 0x7F && first != u'>' && listMarkerAt(line, 0) == 0;
    };
    // A line of prose: a paragraph's, whatever stands before it. The parser reads the first line
    // of a list item apart from the rest (a heading there ends the item at a blank line, a box
    // makes it a task): an item is cut only where a paragraph's text starts right after its
    // marker, and read on after a cut with a bullet before such a line.
    const auto startsProse = [](QStringView line) {
        return !line.isEmpty() && line[0].isLetterOrNumber() && line[0].unicode() < 0x80
            && listMarkerAt(line, 0) == 0;
    };
    // A line at the margin that nothing before it goes on in: a heading, a rule, a fence.
    const auto closesAll = [](QStringView line) {
        return isHeadingLine(line) || isThematicBreak(line) || fenceMarks(line).second > 0;
    };
    // Where the line before leaves the text: nothing open (`clean`), a paragraph open with
    // nothing around it, or anything else; before the blank lines, when they came after one
    // that leaves a list open.
    enum class At { clean, paragraph, unknown } at = At::clean;
    bool listBeforeBlank = false;
    // A table may be open: what ends its rows is left to a blank line.
    bool barSeen = false;
    QChar fenceMark;
    qsizetype fenceLength = 0;
    // A run of lines each opening an item of one list with the same markers (the list in a
    // quote, or not), of lines of one quote, or of the blocks of one item of a list at the
    // margin (its lines after the first indented by two): the quote, the list and the item go
    // on across a cut in it (`carried` of them). A list's cuts stand only if nothing after the
    // run can go on in it (a blank line in it would loosen it, which the parts before could not
    // know); an item's are made only once a blank line in it has loosened its list.
    enum class Run { none, list, quote, item } run = Run::none;
    QStringView marks;
    int carried = 0;
    std::size_t runCuts = 0;
    bool checkAfterBlank = false;
    bool quoteBlank = false;
    bool itemBlank = false;
    bool itemLoose = false;
    bool itemMayRun = false;
    // A quote's line without its marker.
    const auto quoteContent = [](QStringView line) {
        return line.mid(line.startsWith(QLatin1StringView("> ")) ? 2 : 1);
    };
    // Takes in a line of the quote: whether the line before it in the quote was blank.
    const auto quoteLine = [&](QStringView line) {
        return std::exchange(quoteBlank, isBlankLine(quoteContent(line)));
    };
    const auto dropRunCuts = [&] {
        ends.resize(runCuts);
        partStart = ends.empty() ? 0 : ends.back().at;
    };
    for (qsizetype start = 0, next = 0; start < text.size(); start = next, ++lineNumber) {
        next = nextLineStart(text, start);
        QStringView line = text.mid(start, next - start);
        while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r'))
            line.chop(1);
        if (fenceLength > 0) {
            // The closer: up to three spaces, the mark at least as long, white space.
            qsizetype i = 0;
            while (i < 3 && i < line.size() && line[i] == u' ')
                ++i;
            const auto [mark, length] = fenceMarks(line.mid(i));
            if (mark == fenceMark && length >= fenceLength && isBlankLine(line.mid(i + length)))
                fenceLength = 0;
            continue;
        }
        if (isBlankLine(line)
            && (run == Run::item || (run == Run::list && itemMayRun && ends.size() == runCuts))) {
            // The first item of a list at the margin goes on past a blank line, if at all, in
            // lines indented by two.
            run = Run::item;
            itemBlank = true;
            continue;
        }
        if (isBlankLine(line)) {
            if (at != At::clean || run != Run::none)
                listBeforeBlank = at == At::unknown || run == Run::list;
            // A blank line ends a quote, and a list in it; a list at the margin may go on.
            checkAfterBlank = checkAfterBlank || (run == Run::list && carried == 1);
            run = Run::none;
            at = At::clean;
            barSeen = false;
            continue;
        }
        if (std::exchange(checkAfterBlank, false) && !atMargin(line))
            dropRunCuts();
        // Fenced code after markers or white space may stand in a quote or a list item, or
        // not, and the parser may close it with a fence at the margin or not: where it ends is
        // not known from its lines alone, so nothing after it is cut.
        if (const qsizetype content = prefixOf(line).contentStart;
            content > 0 && fenceMarks(line.mid(content)).second > 0) {
            if (run == Run::list)
                dropRunCuts();
            break;
        }
        barSeen = barSeen || line.contains(u'|');
        if (run == Run::item) {
            if (line.startsWith(QLatin1StringView("  "))) {
                // After a blank line in the item, a line at its margin starts a block of the
                // item's own.
                if (std::exchange(itemBlank, false) && std::exchange(itemLoose, true)
                    && startsProse(line.mid(2)))
                    cut(start, 2, true);
                continue;
            }
            run = Run::none;
            at = At::unknown;
        }
        if (run == Run::list) {
            // Each line opens the next item, which closes the one before.
            itemMayRun = false;
            if (itemRun(line) == marks) {
                cut(start, carried);
                continue;
            }
            if (!closesAll(line))
                dropRunCuts();
            run = Run::none;
            at = At::unknown;
        } else if (run == Run::quote) {
            if (line.startsWith(u'>')) {
                // After a line of the quote that is blank, a line at its margin starts a block
                // of the quote's own, as at the text's margin.
                if (quoteLine(line) && atMargin(quoteContent(line)))
                    cut(start, 1);
                continue;
            }
            run = Run::none;
            at = At::unknown;
        }
        const char16_t first = line[0].unicode();
        if (first == u' ' || first == u'\t') {
            // Under a paragraph, an indented line goes on in it, unless it starts a block that
            // may break in (a list, a quote, a heading, a rule) or ends it as an underline.
            qsizetype i = 0;
            int column = 0;
            while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
                column = advance(column, line[i++]);
            const QStringView content = line.mid(i);
            const bool goesOn = column >= 4
                || (atMargin(content) && !isHeadingLine(content) && !isThematicBreak(content)
                    && !isSetextUnderline(content) && !content.contains(u'|'));
            at = at == At::paragraph && goesOn ? At::paragraph : At::unknown;
            continue;
        }
        // With nothing open before it, a line at the margin that is neither a quote nor a list
        // marker starts a block of the text's own, which reads the same whatever stands
        // before it.
        const bool wasClean = at == At::clean;
        if (wasClean && atMargin(line))
            cut(start, 0);
        if (const auto [mark, length] = fenceMarks(line); length > 0) {
            // At the margin, a fence opens at the top: none of its lines is read as anything
            // else until its closer. Under a table, it may be a row of it instead.
            if (barSeen)
                break;
            fenceMark = mark;
            fenceLength = length;
            at = At::unknown;
        } else if (const QStringView item = itemRun(line);
                   wasClean && !item.isEmpty() && (item.size() == 4 || !listBeforeBlank)) {
            // A list opens here (in a quote that opens here too) that goes on no list before.
            run = Run::list;
            marks = item;
            carried = item.size() == 4 ? 2 : 1;
            runCuts = ends.size();
            // Its item's blocks go on at the item's margin, two columns in, only when its text
            // starts right after the marker.
            itemMayRun = item.size() == 2 && startsProse(line.mid(2));
            itemBlank = false;
            itemLoose = false;
        } else if (wasClean && first == u'>') {
            run = Run::quote;
            quoteBlank = false;
            quoteLine(line);
        } else if (!barSeen
            && (isHeadingLine(line) || isThematicBreak(line)
                || (at == At::paragraph && isSetextUnderline(line)))) {
            // A heading or a rule is one line, and nothing at the margin goes on in it or
            // reaches over it (nor, under a paragraph, over an underline).
            at = At::clean;
            listBeforeBlank = false;
        } else {
            at = (wasClean || at == At::paragraph) && atMargin(line) && !line.contains(u'|')
                ? At::paragraph
                : At::unknown;
        }
    }
    ends.push_back({ text.size() });
    return ends;
}

const char* PreparedSource::written(qsizetype at, qsizetype size, QByteArray& scratch) const
{
    const char* bytes = parsed.constData() + at;
    if (maskedAt.empty())
        return bytes;
    bool copied = false;
    for (qsizetype word = at / 64; word * 64 < at + size; ++word) {
        std::uint64_t bits = maskedAt[std::size_t(word)];
        // Only the bits of the stretch asked for.
        if (word * 64 < at)
            bits &= ~std::uint64_t(0) << (at % 64);
        if ((word + 1) * 64 > at + size)
            bits &= ~(~std::uint64_t(0) << ((at + size) % 64));
        for (; bits != 0; bits &= bits - 1) {
            const int bit = std::countr_zero(bits);
            if (!copied) {
                scratch = QByteArray(bytes, size);
                copied = true;
            }
            const std::uint64_t below
                = maskedAt[std::size_t(word)] & ((std::uint64_t(1) << bit) - 1);
            scratch[word * 64 + bit - at]
                = masked[maskedBefore[std::size_t(word)] + std::popcount(below)];
        }
    }
    return copied ? scratch.constData() : bytes;
}

PreparedSource prepare(QStringView source)
{
    PreparedSource out;
    // Most messages come nowhere near a bound, nor does any part of them.
    if (source.size() <= maxBlockText && source.count(u'[') <= maxOpenBrackets
        && source.count(u']') <= maxOpenBrackets
        && source.count(QLatin1StringView("://")) <= maxBareAddresses) {
        out.parsed = fitted(source.toUtf8());
        return out;
    }

    QList<qsizetype> escapes;
    // The stretches whose marks are masked: from a position to the end of its line.
    QList<std::pair<qsizetype, qsizetype>> masked;
    QList<std::pair<qsizetype, qsizetype>> middles;
    int open = 0;
    int escaped = 0;
    int addresses = 0;
    int unmatched = 0;
    qsizetype run = 0;
    int previousQuotes = 0;
    bool endedBlock = false;
    bool inTable = false;
    int blockLines = 0;
    std::optional<Fence> fence;
    const auto reset = [&] { open = escaped = addresses = unmatched = 0, run = 0; };
    for (qsizetype start = 0, next = 0; start < source.size(); start = next) {
        next = nextLineStart(source, start);
        qsizetype end = next;
        while (end > start && (source[end - 1] == u'\n' || source[end - 1] == u'\r'))
            --end;
        const QStringView line = source.mid(start, end - start);
        if (fence) {
            const InFence in = inFence(line, *fence);
            if (in != InFence::no) {
                if (in == InFence::closes)
                    fence.reset();
                continue;
            }
            fence.reset();
        }
        const LinePrefix prefix = prefixOf(line);
        // Markers past the bound are text: the parser's own work grows with each block a line
        // opens.
        if (prefix.pastBound >= 0)
            escapes.append(start + prefix.pastBound);
        const QStringView content = line.mid(prefix.contentStart);
        const auto [mark, length] = fenceMarks(content);
        if (length > 0 && prefix.indent < 4) {
            reset();
            inTable = false;
            blockLines = 0;
            fence
                = Fence { mark, length, prefix.quotes, prefix.listItem ? prefix.contentColumn : 0 };
            previousQuotes = prefix.quotes;
            endedBlock = true;
            continue;
        }
        const bool blank = isBlankLine(content);
        const bool ownBlock = startsOwnBlock(prefix, content, previousQuotes, inTable);
        if (blank || ownBlock || endedBlock) {
            reset();
            blockLines = 0;
        }
        // A table's delimiter row under a block's first line makes that line its header; its
        // rows, one a line, are blocks of their own until a blank line.
        if (!blank && blockLines == 1 && isRuleLike(content) && content.contains(u'|'))
            inTable = true;
        else if (blank || (ownBlock && !inTable))
            inTable = false;
        ++blockLines;
        // A heading's line, a rule and a heading's underline end their block.
        endedBlock
            = isHeadingLine(content) || (!blank && isRuleLike(content) && !content.contains(u'|'));
        previousQuotes = prefix.quotes;
        if (blank)
            continue;

        // Past the length bound, the rest of the block's text is masked; before it, brackets and
        // addresses past their bounds are escaped.
        qsizetype maskFrom = line.size();
        if (run + line.size() > maxBlockText && !isRuleLike(content))
            maskFrom = std::max(prefix.contentStart, maxBlockText - run);
        run += line.size() + 1;
        if (maskFrom < line.size()) {
            masked.append({ start + maskFrom, end });
            if (const auto [from, to] = elidable(line, maskFrom); to > from)
                middles.append({ start + from, start + to });
        }
        for (qsizetype i = 0; i < maskFrom; ++i) {
            const QChar c = line[i];
            if (c == u'\\') {
                ++i;
            } else if (c == u'[') {
                if (open >= maxOpenBrackets) {
                    escapes.append(start + i);
                    ++escaped;
                } else {
                    ++open;
                }
            } else if (c == u']') {
                // A closing bracket whose opening one is escaped, and closing brackets without
                // an opening one past the bound, are escaped too: the parser weighs each one it
                // sees against the brackets before it.
                if (escaped > 0) {
                    --escaped;
                    escapes.append(start + i);
                } else if (open > 0) {
                    --open;
                } else if (++unmatched > maxOpenBrackets) {
                    escapes.append(start + i);
                }
            } else if (c == u':' && i > 0 && line[i - 1].isLetter()
                && line.mid(i + 1).startsWith(QLatin1StringView("//"))) {
                if (++addresses > maxBareAddresses)
                    escapes.append(start + i);
            }
        }
    }

    if (escapes.isEmpty() && masked.isEmpty()) {
        out.parsed = fitted(source.toUtf8());
        return out;
    }
    encode(source, escapes, masked, middles, out);
    return out;
}

} // namespace VorixMarkdown
