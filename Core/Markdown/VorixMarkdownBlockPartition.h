#pragma once

#include "Core/Markdown/MarkdownNode.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The parsed message as one run of text after another, each run carrying the blocks it lies in
// (innermost first), its inline styling, its link and, for a formula, a description of the
// formula with its delimiters. This flat form feeds the native text path, which cuts it into
// top-level blocks again.
namespace VorixMarkdown {

struct Intent
{
    enum class Kind {
        Paragraph,
        Header,
        OrderedList,
        UnorderedList,
        ListItem,
        CodeBlock,
        BlockQuote,
        Table,
        TableHeaderRow,
        TableRow,
        TableCell,
        ThematicBreak,
    };
    Kind kind = Kind::Paragraph;
    int identity = 0; // unique per block of one message
    int level = 0; // header level
    int ordinal = 0; // list item position, from 1
    std::optional<QString> language; // code block hint
    int topLevel = -1; // index of the message's top-level block the intent belongs to
};

struct Run
{
    enum class Attachment { None, InlineMath, DisplayMath };
    QString text; // U+FFFC for a formula
    std::uint8_t inlineFlags = 0;
    QString link;
    Attachment attachment = Attachment::None;
    QString description; // "$x$" or "$$x$$" for a formula
    std::vector<Intent> intents; // innermost first
};

std::vector<Run> flatten(const ParsedMarkdown& parsed);

} // namespace VorixMarkdown

// The kind of one top-level block.
struct BlockKind
{
    enum class Case {
        header,
        codeBlock,
        paragraph,
        unorderedList,
        orderedList,
        blockQuote,
        thematicBreak,
        table,
        other,
    };
    Case kind = Case::other;
    int level = 0; // header
    std::optional<QString> language; // codeBlock

    bool operator==(const BlockKind&) const = default;
};

// A top-level block: its kind and its runs [lower, upper).
struct VorixMarkdownBlock
{
    BlockKind kind;
    int lower = 0;
    int upper = 0;
};

namespace VorixMarkdownBlockPartition {

BlockKind blockKind(const std::vector<VorixMarkdown::Intent>* intents);

// Neighbouring runs of one top-level block form a block. Two blocks of equal kind that follow
// each other (two paragraphs, two lists) stay apart, so that no text of one runs into the other.
std::vector<VorixMarkdownBlock> blocks(const std::vector<VorixMarkdown::Run>& runs);

// The items of a list block as run ranges. A nested list stays inside the item that holds it.
std::vector<std::pair<int, int>> listItems(
    const std::vector<VorixMarkdown::Run>& runs, const VorixMarkdownBlock& block);

} // namespace VorixMarkdownBlockPartition
