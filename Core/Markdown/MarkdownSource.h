#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <cstdint>
#include <vector>

// A message's markdown as the parser is handed it.
namespace VorixMarkdown {

// CommonMark with tables, strikethrough, task lists, formulas between dollar signs and bare links;
// raw HTML stays text.
unsigned parserFlags();

// The parser's cost grows faster than the text with some constructs in one block (link brackets
// opened inside each other, bare web addresses), and any block costs in proportion to its length.
// So before parsing, in each block:
// - past `maxOpenBrackets` link brackets open at once, each further bracket is escaped, and past
//   `maxBareAddresses` bare web addresses, the colon of each further one: they show as written;
// - past `maxBlockText` characters, the inline marks of the block's further lines (emphasis,
//   code, links, formulas, references) reach the parser masked as letters, and the text read back
//   for them is the unmasked one: the rest of the block shows as written, as plain text. Of such a
//   line longer than `minElided`, the parser reads only the start and the end: one letter stands
//   for the middle (see `PreparedSource::elided`), so no line costs the parser more than that.
// Blocks are told apart here by lines (blank lines, lines that start a list item, heading, quote
// or table row, fences), since this runs before the parser; fenced code, also in a quote or a list
// item, is left as it is.
constexpr int maxOpenBrackets = 32;
// Past this many quote and list markers opening one line, the next marker is escaped: it and the
// rest of the line show as written (the parser keeps no deeper nesting anyway).
constexpr int maxLineMarkers = 32;
constexpr int maxBareAddresses = 500;
constexpr qsizetype maxBlockText = 20000;
constexpr qsizetype minElided = 4096;

struct PreparedSource
{
    // The UTF-8 the parser reads.
    QByteArray parsed;
    // The marks masked in `parsed`, as written: a bit for each byte of `parsed` that is one, the
    // bytes they were, in order, and for each 64 bytes of `parsed` how many masked ones come
    // before. Kept instead of a second copy of the text, which for a block of megabytes shown as
    // written would be megabytes more. Empty when nothing is masked.
    std::vector<std::uint64_t> maskedAt;
    std::vector<std::uint32_t> maskedBefore;
    QByteArray masked;
    // The middles of long masked lines left out of `parsed`, in text order: the byte at `at` of
    // `parsed` stands for `length` characters of the source from `from`. What reads the parser's
    // text reads those characters instead.
    struct Elision
    {
        qsizetype at = 0;
        qsizetype from = 0;
        qsizetype length = 0;
    };
    std::vector<Elision> elided;

    // `size` bytes of `parsed` from `at` as written, where the parser's text is read from:
    // `parsed` itself, or `scratch` holding them with their masked marks as they were.
    const char* written(qsizetype at, qsizetype size, QByteArray& scratch) const;
};

PreparedSource prepare(QStringView source);

// Where the line after the one starting at `start` starts, as the parser splits lines: after
// "\r\n", "\n" or "\r"; the text's size at its last line.
qsizetype nextLineStart(QStringView text, qsizetype start);

// Where a text may be cut into parts of at least `every` characters that the parser reads one by
// one with the result it gives the whole. The parser keeps what it reads of a part until the
// part's end, which for a whole reply of megabytes is many times its size. A part ends before a
// line at the margin, outside fenced code, that is neither a quote nor a list marker and that
// nothing before it can reach over: after a blank line, a heading or a rule. A long quote or
// list is cut too where it is plain to see what goes on: between the items of a list whose every
// line opens one (in a quote whose every line holds one, or not), and in a quote whose every line
// is one, where a line of it at its margin follows a blank one, and in the one item of a list
// where a line at the item's margin follows a blank one. Such a quote, list and item go on in
// the next part (`carried` of them). A text that may define link references is not cut.
struct PartEnd
{
    qsizetype at = 0;
    // The line `at` starts (the text's first is 0); 0 at the text's end.
    int line = 0;
    int carried = 0;
    // The next part starts in a list item whose marker stands above it: the two spaces its first
    // line starts with are to be read as a bullet's, which opens the list and the item carried.
    bool inItem = false;
};
std::vector<PartEnd> partEnds(QStringView text, qsizetype every);

// A line of nothing but white space (spaces, tabs, the line break).
bool isBlankLine(QStringView line);

// Where `needle` (ASCII) first stands in `text` at or after `from`; -1 if nowhere. Qt's own
// substring search costs tens of instructions a character, which a reply of megabytes searched
// on every delta feels; this one looks for the first character, which Qt finds a block at a time.
qsizetype indexOfAscii(QStringView text, QLatin1StringView needle, qsizetype from = 0);

// Where, at or after `from`, the first group of four characters starts that may hold a character
// `c` with `(c & mask) == value` (such as 0xF800, 0xD800: a surrogate); `text.size()` if none.
// Read four characters at a time, for the characters a scan of megabytes looks for one by one.
qsizetype skipToMaybe(QStringView text, char16_t mask, char16_t value, qsizetype from);

// A reply as the transcript reads it, its HTML comments taken out: each "<!--" up to the first
// "-->" after it; a "<!--" that no "-->" follows stays, as does everything around a comment.
// Linear in the text, however many openers stay unclosed.
QString withoutComments(const QString& text);
// The same, with where each stretch of the text kept starts, in the text returned and in `text`
// (the first at 0 in both), so that a position in the one can be found in the other.
QString withoutComments(const QString& text, std::vector<std::pair<qsizetype, qsizetype>>& kept);

// Where a line's content starts, after its indentation and its quote and list markers.
qsizetype contentStart(QStringView line);

// The list marker ("-", "*", "+", "1.", "1)") at `at` in a line, when white space or the line's
// end follows it: its length, or 0 for none.
qsizetype listMarkerAt(QStringView line, qsizetype at);

} // namespace VorixMarkdown
