#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The parsed form of one assistant message: a tree of blocks whose leaves hold inline spans. It is
// built once by the parser, never changed afterwards and shared read-only (through
// std::shared_ptr<const ParsedMarkdown>) between the parse cache, the renderers and threads.
namespace VorixMarkdown {

// Inline styling of a span. The values are those of the platform's inline presentation options
// the rest of the system speaks of, so that they can be compared and stored as one number.
enum InlineFlag : std::uint8_t {
    Emphasized = 1,
    StronglyEmphasized = 2,
    Code = 4,
    Strikethrough = 32,
};

struct Span
{
    enum class Kind : std::uint8_t {
        Text,
        InlineMath, // text holds the formula's source without its dollar signs
        DisplayMath, // likewise, for a formula between double dollar signs
        LineBreak, // a hard break inside a paragraph
    };
    Kind kind = Kind::Text;
    std::uint8_t flags = 0; // InlineFlag bits
    QString text;
    QString link; // the link target when the span is (part of) a link, else empty

    bool operator==(const Span&) const = default;
};

struct Block
{
    enum class Kind : std::uint8_t {
        Document,
        Paragraph,
        Heading, // level 1-6
        CodeBlock, // language, code
        Quote,
        BulletList,
        OrderedList, // start
        ListItem, // task: 0 none, ' ' open, 'x' done
        Table,
        TableRow, // header
        TableCell, // alignment
        ThematicBreak,
    };
    enum class Alignment : std::uint8_t { Default, Left, Center, Right };

    Kind kind = Kind::Document;
    int level = 0; // heading level, or the first number of an ordered list
    char task = 0;
    bool header = false; // a table row of the header
    bool tight = false; // a list whose items are not separated by blank lines
    Alignment alignment = Alignment::Default;
    QString language; // a code block's info string up to its first space
    QString code; // a code block's text, its final line break removed
    QString rest; // a table's rows past `maxTableRows`, as text: `tableRowLine` each, one a line
    std::vector<Span> spans; // inline content of a paragraph, heading or table cell
    std::vector<Block> children;
    // A block that a long text was cut inside (see MarkdownPieces.h) stands in each piece with
    // the part of it that is there. `continued`: part of it stands above (a list's first item
    // here is not its first, an item's marker or a quote's top is above, a code block's header
    // and first lines are, a paragraph's first words); `continues`: part of it follows below.
    bool continued = false;
    bool continues = false;
    // The lines of the text parsed that the block stands on, first and last (a block without
    // text takes the line it is written on); -1 when unknown. Where a block stands is not what
    // it shows: comparisons leave it out.
    int firstLine = -1;
    int lastLine = -1;

    bool operator==(const Block& other) const;
};

// A table keeps rows as blocks, its header row included, up to this many, up to this many cells,
// and while no cell holds more than this much text; a table of more columns keeps none. The rest
// is kept only as text, a line a row: a table's cells are all laid out at once, each measured for
// the widths its column may take, and a table of thousands of rows would otherwise be tens of
// thousands of blocks.
constexpr int maxTableRows = 200;
constexpr int maxTableCells = 600;
constexpr int maxTableColumns = 30;
constexpr qsizetype maxTableCellText = 500;

// A paragraph past either bound is shown as its plain text, as written: laid out as one, it would
// cost more than linearly in its length and in its number of runs.
constexpr qsizetype maxStyledParagraphText = 20000;
constexpr std::size_t maxStyledParagraphRuns = 2000;

// The length of `plainText` of spans, without making it.
qsizetype plainLength(const std::vector<Span>& spans, std::size_t from, std::size_t to);
// Whether these spans of a paragraph are past the bounds above.
bool shownAsWritten(const std::vector<Span>& spans, std::size_t from, std::size_t to);

// A formula as it is written: its source between one or two dollar signs.
QString formulaText(const QString& source, bool display);

// Spans as plain text: formulas as their sources between dollar signs, breaks as newlines.
QString plainText(const std::vector<Span>& spans, std::size_t from, std::size_t to);

// A table row as one line of text, its cells between bars (a bar inside a cell escaped).
QString tableRowLine(const Block& row);

struct ParsedMarkdown
{
    QString source; // the text that was parsed; kept so that a cache hit can check its body
    Block root;
    // A piece of a longer text (see MarkdownPieces.h): the last blocks of what stands right above
    // it there (each container with only its last child, a leaf with only its end), which decide
    // how far the piece's first block stands from them. None for a whole text and its first
    // piece.
    std::shared_ptr<const Block> above;
};

} // namespace VorixMarkdown
