#pragma once

#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownNode.h"

#include <optional>
#include <vector>

// The pieces of a long reply put together again, to compare with the reply parsed whole. Header
// only: the tests and the markdown fuzzer share it.
namespace VorixTest {

namespace JoinedPiecesDetail {

inline bool join(std::vector<VorixMarkdown::Block>& into, std::vector<VorixMarkdown::Block>&& more)
{
    using VorixMarkdown::Block;
    auto it = more.begin();
    if (it != more.end() && it->continued) {
        if (into.empty() || into.back().kind != it->kind || !into.back().continues)
            return false;
        Block& last = into.back();
        if (it->kind == Block::Kind::CodeBlock) {
            last.code += QLatin1Char('\n') + it->code;
        } else if (it->kind == Block::Kind::Table) {
            // A table cut between its rows goes on with its next rows (after the header row it
            // repeats to name its columns), then its rows kept as text.
            if (!last.rest.isEmpty() && !it->children.empty())
                return false;
            auto row = it->children.begin();
            if (row != it->children.end() && row->header) {
                if (last.children.empty() || !(*row == last.children.front()))
                    return false;
                ++row;
            }
            for (; row != it->children.end(); ++row)
                last.children.push_back(std::move(*row));
            if (!it->rest.isEmpty())
                last.rest += (last.rest.isEmpty() ? QString() : QStringLiteral("\n")) + it->rest;
        } else if (it->kind == Block::Kind::Paragraph) {
            // Text cut inside a run joins it again.
            for (VorixMarkdown::Span& span : it->spans) {
                VorixMarkdown::Span* before = last.spans.empty() ? nullptr : &last.spans.back();
                if (before && before->kind == VorixMarkdown::Span::Kind::Text
                    && span.kind == VorixMarkdown::Span::Kind::Text && before->flags == span.flags
                    && before->link == span.link)
                    before->text += span.text;
                else
                    last.spans.push_back(std::move(span));
            }
        } else if (!join(last.children, std::move(it->children))) {
            return false;
        }
        last.continues = it->continues;
        ++it;
    }
    for (; it != more.end(); ++it) {
        if (it->continued)
            return false;
        into.push_back(std::move(*it));
    }
    return true;
}

inline bool unmark(VorixMarkdown::Block& block)
{
    const bool open = block.continued || block.continues;
    block.continued = block.continues = false;
    bool inner = false;
    for (VorixMarkdown::Block& child : block.children)
        inner = unmark(child) || inner;
    return open || inner;
}

} // namespace JoinedPiecesDetail

// The blocks of the pieces joined into one tree: the first blocks of a piece that go on from the
// last ones of the piece above (`Block::continued`) join them, the lines of a code block its
// lines. None when they do not fit: a piece's blocks go on from what the piece above does not
// leave open, or a block is left open at the end. A piece without a parse counts as none.
inline std::optional<std::vector<VorixMarkdown::Block>> joinedBlocks(
    const QList<MarkdownPieces::Piece>& pieces)
{
    std::vector<VorixMarkdown::Block> joined;
    for (const MarkdownPieces::Piece& piece : pieces) {
        const auto parsed = piece.parsed();
        if (!parsed)
            return std::nullopt;
        std::vector<VorixMarkdown::Block> blocks = parsed->root.children;
        if (!JoinedPiecesDetail::join(joined, std::move(blocks)))
            return std::nullopt;
    }
    for (VorixMarkdown::Block& block : joined)
        if (block.continues)
            return std::nullopt;
    for (VorixMarkdown::Block& block : joined)
        JoinedPiecesDetail::unmark(block);
    return joined;
}

} // namespace VorixTest
