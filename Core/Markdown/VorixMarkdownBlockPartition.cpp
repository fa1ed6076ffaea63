/*
 * Turns the parsed tree into a flat list of runs and groups that list back into top-level blocks
 * and list items. The tree is walked depth first with a stack of open blocks, and each run takes a
 * reversed copy of that stack, so it can be placed without the tree. The grouping relies on two
 * things the walk sets up: the outermost block is last in a run's intents, and each block has its
 * own identity. Item ranges are then cut from a block that the grouping has made.
 */
#include "VorixMarkdownBlockPartition.h"

#include <algorithm>

namespace VorixMarkdown {

namespace {

// Holds the state of one walk. The stack lists the blocks open around the current node, so each
// push needs one pop after the children are done. Identities count on from 1, so each message
// takes a new instance.
struct Flattener
{
    std::vector<Run> runs;
    std::vector<Intent> stack; // outermost first
    int nextIdentity = 1;
    int topLevel = -1;

    void push(Intent::Kind kind, int level = 0, int ordinal = 0,
        std::optional<QString> language = std::nullopt)
    {
        Intent intent;
        intent.kind = kind;
        intent.identity = nextIdentity++;
        intent.level = level;
        intent.ordinal = ordinal;
        intent.language = std::move(language);
        intent.topLevel = topLevel;
        stack.push_back(std::move(intent));
    }

    void addRun(Run run)
    {
        // The stack has the outermost block first and a run wants the innermost first, hence the
        // reverse copy. A paragraph in an item of a list gives paragraph, item, list.
        run.intents.assign(stack.rbegin(), stack.rend());
        runs.push_back(std::move(run));
    }

    void spans(const std::vector<Span>& spans)
    {
        for (const Span& span : spans) {
            Run run;
            run.inlineFlags = span.flags;
            run.link = span.link;
            switch (span.kind) {
            case Span::Kind::Text:
                run.text = span.text;
                break;
            case Span::Kind::LineBreak:
                run.text = QString(QChar::LineSeparator);
                break;
            case Span::Kind::InlineMath:
                run.text = QString(QChar::ObjectReplacementCharacter);
                run.attachment = Run::Attachment::InlineMath;
                run.description = formulaText(span.text, false);
                break;
            case Span::Kind::DisplayMath:
                run.text = QString(QChar::ObjectReplacementCharacter);
                run.attachment = Run::Attachment::DisplayMath;
                run.description = formulaText(span.text, true);
                break;
            }
            addRun(std::move(run));
        }
    }

    void block(const Block& b, int ordinal = 0)
    {
        switch (b.kind) {
        case Block::Kind::Document:
            for (const Block& child : b.children)
                block(child);
            // The document pushes nothing, so it must return before the pop at the end, which
            // would otherwise remove an enclosing block or act on an empty stack.
            return;
        case Block::Kind::Paragraph:
            push(Intent::Kind::Paragraph);
            spans(b.spans);
            break;
        case Block::Kind::Heading:
            push(Intent::Kind::Header, b.level);
            spans(b.spans);
            break;
        case Block::Kind::CodeBlock: {
            push(Intent::Kind::CodeBlock, 0, 0,
                b.language.isEmpty() ? std::nullopt : std::optional<QString>(b.language));
            Run run;
            run.text = b.code;
            addRun(std::move(run));
            break;
        }
        case Block::Kind::Quote:
            push(Intent::Kind::BlockQuote);
            for (const Block& child : b.children)
                block(child);
            break;
        case Block::Kind::BulletList:
        case Block::Kind::OrderedList: {
            push(b.kind == Block::Kind::OrderedList ? Intent::Kind::OrderedList
                                                    : Intent::Kind::UnorderedList);
            int n = 1;
            for (const Block& child : b.children)
                block(child, n++);
            break;
        }
        case Block::Kind::ListItem:
            push(Intent::Kind::ListItem, 0, ordinal);
            for (const Block& child : b.children)
                block(child);
            break;
        case Block::Kind::Table:
            push(Intent::Kind::Table);
            for (const Block& child : b.children)
                block(child);
            // The rows kept as text, as one run of the table's own.
            if (!b.rest.isEmpty()) {
                Run run;
                run.text = b.rest;
                addRun(std::move(run));
            }
            break;
        case Block::Kind::TableRow:
            push(b.header ? Intent::Kind::TableHeaderRow : Intent::Kind::TableRow);
            for (const Block& child : b.children)
                block(child);
            break;
        case Block::Kind::TableCell:
            push(Intent::Kind::TableCell);
            spans(b.spans);
            break;
        case Block::Kind::ThematicBreak: {
            push(Intent::Kind::ThematicBreak);
            // A rule has no text, but blocks come only from runs: without this empty run it would
            // disappear from the result.
            addRun(Run {});
            break;
        }
        }
        stack.pop_back();
    }
};

} // namespace

std::vector<Run> flatten(const ParsedMarkdown& parsed)
{
    Flattener f;
    for (std::size_t i = 0; i < parsed.root.children.size(); ++i) {
        // Set before the walk, as each push copies it. It counts the root's children, so one that
        // yields no run, such as a paragraph without spans, leaves a gap.
        f.topLevel = int(i);
        f.block(parsed.root.children[i]);
    }
    // A member is not moved implicitly on return; without the move the whole vector would be
    // copied.
    return std::move(f.runs);
}

} // namespace VorixMarkdown

using VorixMarkdown::Intent;
using VorixMarkdown::Run;

namespace VorixMarkdownBlockPartition {

BlockKind blockKind(const std::vector<Intent>* intents)
{
    BlockKind kind;
    if (!intents || intents->empty())
        return kind;
    const Intent& outer = intents->back();
    switch (outer.kind) {
    case Intent::Kind::Header:
        kind.kind = BlockKind::Case::header;
        kind.level = outer.level;
        break;
    case Intent::Kind::CodeBlock:
        kind.kind = BlockKind::Case::codeBlock;
        kind.language = outer.language;
        break;
    case Intent::Kind::Paragraph:
        kind.kind = BlockKind::Case::paragraph;
        break;
    case Intent::Kind::UnorderedList:
        kind.kind = BlockKind::Case::unorderedList;
        break;
    case Intent::Kind::OrderedList:
        kind.kind = BlockKind::Case::orderedList;
        break;
    case Intent::Kind::BlockQuote:
        kind.kind = BlockKind::Case::blockQuote;
        break;
    case Intent::Kind::ThematicBreak:
        kind.kind = BlockKind::Case::thematicBreak;
        break;
    case Intent::Kind::Table:
        kind.kind = BlockKind::Case::table;
        break;
    case Intent::Kind::ListItem:
    case Intent::Kind::TableHeaderRow:
    case Intent::Kind::TableRow:
    case Intent::Kind::TableCell:
        break;
    }
    return kind;
}

namespace {

// Runs without intents share -1, which no block has since identities start at 1, so neighbours
// among them merge.
int outerIdentity(const Run& run) { return run.intents.empty() ? -1 : run.intents.back().identity; }

} // namespace

std::vector<VorixMarkdownBlock> blocks(const std::vector<Run>& runs)
{
    std::vector<VorixMarkdownBlock> out;
    int openIdentity = 0;
    for (int i = 0; i < int(runs.size()); ++i) {
        const BlockKind kind = blockKind(&runs[std::size_t(i)].intents);
        const int identity = outerIdentity(runs[std::size_t(i)]);
        // Kind alone would join two paragraphs in a row. With runs of identities 1, 1, 2, all
        // paragraphs, the first two give [0, 2) and the third opens [2, 3).
        if (!out.empty() && out.back().kind == kind && openIdentity == identity) {
            out.back().upper = i + 1;
            continue;
        }
        out.push_back(VorixMarkdownBlock { kind, i, i + 1 });
        openIdentity = identity;
    }
    return out;
}

std::vector<std::pair<int, int>> listItems(
    const std::vector<Run>& runs, const VorixMarkdownBlock& block)
{
    std::vector<std::pair<int, int>> items;
    int current = 0;
    for (int i = block.lower; i < block.upper && i < int(runs.size()); ++i) {
        const Run& run = runs[std::size_t(i)];
        // A run of another kind inside the range is added to the item before it, or left out when
        // no item has begun.
        if (!(blockKind(&run.intents) == block.kind)) {
            if (!items.empty())
                items.back().second = i + 1;
            continue;
        }
        // The outermost list item: a nested list stays in its parent's item.
        int item = -1;
        // Intents run innermost first, so the search starts from the back.
        for (auto it = run.intents.rbegin(); it != run.intents.rend(); ++it) {
            if (it->kind == Intent::Kind::ListItem) {
                item = it->identity;
                break;
            }
        }
        // For item A with a nested item B, then item C, each with one run, the outermost
        // identities are, say, 2, 2, 7: from lower 0 that gives [0, 2) and [2, 3).
        if (items.empty() || item != current) {
            items.emplace_back(i, i + 1);
            current = item;
        } else {
            items.back().second = i + 1;
        }
    }
    return items;
}

} // namespace VorixMarkdownBlockPartition
