#include "MarkdownPieces.h"

#include "Core/Markdown/GraphemeCut.h"
#include "Core/Markdown/MarkdownNode.h"
#include "Core/Markdown/MarkdownPacking.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"

#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace MarkdownPieces {

namespace {

using VorixMarkdown::Block;
using VorixMarkdown::Span;

// An emoji costs the layout what a few dozen letters of prose do: it stands as an object of its
// own, measured and drawn from a colour bitmap (and the first few of a text are shaped as text,
// each shaping decoding its bitmap again).
constexpr qsizetype emojiWeight = 32;

// Whether a UTF-16 unit starts a pictograph: one of the planes' emoji blocks (U+1F000 to
// U+1FBFF, as the lead of its pair), or a symbol of the blocks in the basic plane that hold
// emoji (technical symbols, miscellaneous symbols, dingbats, arrows and shapes). A symbol of
// those blocks drawn as plain text counts all the same: the weight is an estimate.
constexpr bool startsPictograph(char16_t u)
{
    return (u >= 0xD83C && u <= 0xD83E) || (u >= 0x2300 && u <= 0x23FF)
        || (u >= 0x2600 && u <= 0x27BF) || (u >= 0x2B00 && u <= 0x2BFF);
}

qsizetype pictographs(QStringView text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        count += startsPictograph(c.unicode()) ? 1 : 0;
    return count;
}

// What blocks cost to build and lay out, counted in characters of prose: their text, a little
// more for each block, run and emoji, and more for what is typeset (formulas) or set in a grid
// (the cells of tables). Code is drawn a line at a time, only where it is seen.
qsizetype spansLayoutWeight(const std::vector<Span>& spans)
{
    qsizetype weight = 0;
    for (const Span& span : spans) {
        switch (span.kind) {
        case Span::Kind::Text:
            weight += span.text.size() + 1 + emojiWeight * pictographs(span.text);
            break;
        case Span::Kind::LineBreak:
            weight += 4;
            break;
        case Span::Kind::InlineMath:
            weight += 16 + 2 * span.text.size();
            break;
        case Span::Kind::DisplayMath:
            weight += 40 + 2 * span.text.size();
            break;
        }
    }
    return weight;
}

qsizetype layoutWeight(const Block& block)
{
    switch (block.kind) {
    case Block::Kind::Paragraph:
    case Block::Kind::Heading:
        return 8 + spansLayoutWeight(block.spans);
    case Block::Kind::TableCell:
        // A cell is laid out more than once: for the widths its column may take, then at its
        // own.
        return 16 + 2 * spansLayoutWeight(block.spans);
    case Block::Kind::CodeBlock:
        return 40 + block.code.size() / 2;
    case Block::Kind::ThematicBreak:
        return 16;
    default: {
        qsizetype weight = (block.kind == Block::Kind::Table ? 80 : 4) + block.rest.size() / 2;
        for (const Block& child : block.children)
            weight += layoutWeight(child);
        return weight;
    }
    }
}

// The blocks a piece may be cut between: those that hold blocks.
bool mayBeCutInside(const Block& block)
{
    switch (block.kind) {
    case Block::Kind::BulletList:
    case Block::Kind::OrderedList:
    case Block::Kind::ListItem:
    case Block::Kind::Quote:
        return !block.children.empty();
    default:
        return false;
    }
}

// The end of a block as what stands above a piece: each container with only its last child, a
// paragraph with only its last run, shortened; a table with its first row, emptied. How far a
// block stands from what is above it depends on that much only (what ends it: a heading, a
// formula on a line of its own, a quote, a table).
Block endAsAbove(const Block& block)
{
    Block out;
    out.kind = block.kind;
    out.level = block.level;
    out.task = block.task;
    out.tight = block.tight;
    out.continued = block.continued;
    out.continues = block.continues;
    switch (block.kind) {
    case Block::Kind::Paragraph:
    case Block::Kind::Heading:
        if (!block.spans.empty()) {
            Span last = block.spans.back();
            last.text = last.text.isEmpty() ? QString() : QStringLiteral("x");
            out.spans.push_back(std::move(last));
        }
        break;
    case Block::Kind::Table:
        if (!block.children.empty()) {
            Block row = block.children.front();
            for (Block& cell : row.children)
                cell.spans.clear();
            out.children.push_back(std::move(row));
        }
        if (!block.rest.isEmpty() || block.children.size() > 1)
            out.rest = QStringLiteral("x");
        break;
    case Block::Kind::CodeBlock:
    case Block::Kind::ThematicBreak:
        break;
    default:
        if (!block.children.empty())
            out.children.push_back(endAsAbove(block.children.back()));
        break;
    }
    return out;
}

// Deals the blocks of a text out to pieces as the parser completes them, in order: into the
// current piece until it holds its share, then into a new one, and packs each piece as it is
// done, so that no more than a piece or two is ever held as blocks. A block the parser hands on
// open (a list, an item or a quote still being read) is dealt as its blocks, in a copy of it
// without them (a shell) in each piece that holds some; so is a complete one bigger than a share;
// a code block bigger than two shares is dealt as its lines.
class Dealer final : public VorixMarkdown::BlockSink
{
public:
    struct Made
    {
        QByteArray packed;
        // The last line of text above the piece, and the first line of its first block (-1:
        // not known).
        int lineAbove = -1;
        int firstLine = -1;
    };

    // Pieces of `share` each from the line `nearFrom` on (none: -1), and of `farShare` before.
    explicit Dealer(qsizetype share, qsizetype farShare = 0, int nearFrom = -1)
        : m_share(nearFrom > 0 ? farShare : share)
        , m_nearShare(share)
        , m_nearFrom(nearFrom)
    {
    }

    void open(Block&& shell) override
    {
        reach(shell.firstLine);
        if (m_weight >= m_share && !target().empty())
            cut(shell.firstLine);
        target().push_back(shell);
        m_open.push_back({ std::move(shell), 0 });
    }

    void add(Block&& block) override
    {
        place(std::move(block));
        if (!m_open.empty())
            ++m_open.back().placed;
    }

    void close() override
    {
        m_open.pop_back();
        if (!m_open.empty())
            ++m_open.back().placed;
    }

    // The pieces, the last one packed too.
    std::vector<Made>& finish()
    {
        pack();
        return m_made;
    }

private:
    struct Open
    {
        Block shell;
        // How many of its blocks were dealt (the next one's place in it).
        int placed = 0;
    };

    // The blocks the next one joins: the innermost shell open in the current piece.
    std::vector<Block>& target()
    {
        std::vector<Block>* at = &m_blocks;
        for (std::size_t i = 0; i < m_open.size(); ++i)
            at = &at->back().children;
        return *at;
    }

    // The blocks dealt have come to `line`.
    void reach(int line)
    {
        if (m_nearFrom >= 0 && line >= m_nearFrom)
            m_share = m_nearShare;
    }

    void place(Block&& block)
    {
        reach(block.firstLine);
        const qsizetype weight = layoutWeight(block);
        // A piece is never cut before the first block of a shell: it would hold the shell
        // empty.
        if (m_weight >= m_share && !target().empty())
            cut(block.firstLine);
        if (weight > m_share && mayBeCutInside(block)) {
            descend(std::move(block));
            return;
        }
        if (weight > 2 * m_share && block.kind == Block::Kind::CodeBlock) {
            dealLines(std::move(block));
            return;
        }
        if (weight > 2 * m_share && block.kind == Block::Kind::Table && block.children.size() > 2) {
            dealRows(std::move(block));
            return;
        }
        if (weight > 2 * m_share && block.kind == Block::Kind::Paragraph
            && (block.continued || block.continues
                || VorixMarkdown::shownAsWritten(block.spans, 0, block.spans.size()))) {
            dealText(std::move(block));
            return;
        }
        put(std::move(block), weight);
    }

    // A paragraph shown as written (past the bounds of a styled one) dealt as parts of its text,
    // each about a piece's share, cut between graphemes, after a space where one is near. Every
    // character of the paragraph goes into exactly one part, in order: joined, the parts are the
    // paragraph. A formula or a break is never cut: a cut inside one moves before it, or after it
    // when it starts the part.
    void dealText(Block&& block)
    {
        const qsizetype share = 2 * m_share;
        // The paragraph as one text, where the cuts are chosen, and where each span starts in
        // it: the parser may part two runs inside a grapheme.
        const std::vector<Span>& spans = block.spans;
        const QString text = VorixMarkdown::plainText(spans, 0, spans.size());
        std::vector<qsizetype> spanStarts(spans.size() + 1, 0);
        for (std::size_t i = 0; i < spans.size(); ++i)
            spanStarts[i + 1] = spanStarts[i] + VorixMarkdown::plainLength(spans, i, i + 1);
        std::vector<qsizetype> cuts;
        std::size_t span = 0;
        for (qsizetype from = 0; text.size() - from > share;) {
            qsizetype at = from + share;
            const qsizetype space = text.lastIndexOf(u' ', at - 1);
            if (space >= from && space > at - 200)
                at = space + 1;
            at = GraphemeCut::before(text, at, from);
            while (span + 1 < spans.size() && spanStarts[span + 1] <= at)
                ++span;
            if (spans[span].kind != Span::Kind::Text && spanStarts[span] < at)
                at = spanStarts[span] > from ? spanStarts[span] : spanStarts[span + 1];
            if (at >= text.size())
                break;
            cuts.push_back(at);
            from = at;
        }
        std::vector<Block> parts(1);
        // A cut inside a span parts its text (never a formula's: cuts stand around those).
        auto next = cuts.begin();
        for (std::size_t i = 0; i < spans.size(); ++i) {
            Span& whole = block.spans[i];
            qsizetype from = spanStarts[i];
            for (; next != cuts.end() && *next < spanStarts[i + 1]; ++next) {
                if (*next > from) {
                    Span head = whole;
                    head.text = whole.text.mid(from - spanStarts[i], *next - from);
                    parts.back().spans.push_back(std::move(head));
                }
                parts.emplace_back();
                from = *next;
            }
            if (from > spanStarts[i])
                whole.text = whole.text.mid(from - spanStarts[i]);
            parts.back().spans.push_back(std::move(whole));
        }
        if (parts.size() > 1 && parts.back().spans.empty())
            parts.pop_back();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            Block& part = parts[i];
            part.kind = Block::Kind::Paragraph;
            part.continued = block.continued || i > 0;
            part.continues = block.continues || i + 1 < parts.size();
            part.firstLine = part.lastLine = i == 0 ? block.firstLine : block.lastLine;
            if (i > 0)
                cut(part.firstLine);
            const qsizetype weight = layoutWeight(part);
            put(std::move(part), weight);
        }
    }

    // A table dealt as parts of its rows, each about a piece's share: a table's cells are laid
    // out all at once, so a piece holds no more of them than its share (a row at least, the
    // header row with the first one below it). A part after the first goes on from the one above
    // (`continued`): it holds the header row first, not shown again but naming its columns to
    // whoever reads its cells aloud, then its own rows; its `level` is the place of its first
    // row in the table, so that its rows are shaded as they are there. The rows kept as text go
    // with the last part.
    void dealRows(Block&& table)
    {
        // Pieces made longer for a reply of very many keep their tables' parts at the usual share.
        const qsizetype share = std::min(m_share, defaultPieceLength);
        std::vector<Block> rows = std::move(table.children);
        table.children.clear();
        QString rest = std::move(table.rest);
        table.rest.clear();
        const bool continues = table.continues;
        Block part = table;
        qsizetype held = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const qsizetype weight = layoutWeight(rows[r]);
            const bool underHeader = r == 1 && rows.front().header;
            if (!part.children.empty() && !underHeader && m_weight + held + weight > share) {
                part.continues = true;
                part.lastLine = part.children.back().lastLine;
                put(std::move(part), held);
                cut(rows[r].firstLine);
                part = table;
                part.continued = true;
                part.level = int(r);
                part.firstLine = rows[r].firstLine;
                if (rows.front().header)
                    part.children.push_back(rows.front());
                held = 0;
            }
            held += weight;
            if (r == 0)
                part.children.push_back(rows[r]);
            else
                part.children.push_back(std::move(rows[r]));
        }
        part.rest = std::move(rest);
        part.continues = continues;
        if (!part.children.empty())
            part.lastLine = std::max(part.lastLine, part.children.back().lastLine);
        put(std::move(part), held + part.rest.size() / 2);
    }

    void put(Block&& block, qsizetype weight)
    {
        m_lastLine = std::max(m_lastLine, block.lastLine);
        m_weight += weight;
        std::vector<Block>& into = target();
        // A part of a code block or a paragraph right under the part before it, in the same
        // piece, joins it.
        if (block.continued && !into.empty() && into.back().continues
            && into.back().kind == block.kind
            && (block.kind == Block::Kind::CodeBlock || block.kind == Block::Kind::Paragraph
                || block.kind == Block::Kind::Table)) {
            Block& last = into.back();
            if (block.kind == Block::Kind::CodeBlock)
                last.code += QLatin1Char('\n') + block.code;
            if (block.kind == Block::Kind::Table) {
                for (Block& row : block.children)
                    last.children.push_back(std::move(row));
                // The rows kept as text, a line each: a part may hold none.
                if (!block.rest.isEmpty())
                    last.rest
                        += (last.rest.isEmpty() ? QString() : QStringLiteral("\n")) + block.rest;
            }
            for (Span& span : block.spans) {
                Span* before = last.spans.empty() ? nullptr : &last.spans.back();
                if (before && before->kind == Span::Kind::Text && span.kind == Span::Kind::Text
                    && before->flags == span.flags && before->link == span.link)
                    before->text += span.text;
                else
                    last.spans.push_back(std::move(span));
            }
            last.continues = block.continues;
            last.lastLine = std::max(last.lastLine, block.lastLine);
            return;
        }
        into.push_back(std::move(block));
    }

    void descend(Block&& block)
    {
        std::vector<Block> children = std::move(block.children);
        block.children.clear();
        target().push_back(block);
        m_open.push_back({ std::move(block), 0 });
        for (Block& child : children) {
            place(std::move(child));
            ++m_open.back().placed;
        }
        m_open.pop_back();
    }

    // A code block dealt as parts of its lines, each part a piece's share.
    void dealLines(Block&& block)
    {
        const QString code = std::move(block.code);
        const qsizetype part = 2 * m_share;
        int line = block.firstLine;
        for (qsizetype from = 0;;) {
            qsizetype to = code.size();
            if (code.size() - from > part + part / 2) {
                const qsizetype at = code.indexOf(u'\n', from + part);
                if (at >= 0)
                    to = at;
            }
            Block piece;
            piece.kind = Block::Kind::CodeBlock;
            piece.language = block.language;
            piece.code = code.mid(from, to - from);
            piece.continued = block.continued || from > 0;
            piece.continues = block.continues || to < code.size();
            if (line >= 0) {
                piece.firstLine = line;
                piece.lastLine = line + int(piece.code.count(u'\n'));
                line = piece.lastLine + 1;
            }
            if (from > 0)
                cut(piece.firstLine);
            const qsizetype weight = layoutWeight(piece);
            put(std::move(piece), weight);
            if (to >= code.size())
                break;
            from = to + 1;
        }
    }

    // Ends the current piece before the block on `nextLine`: what is open in it goes on in the
    // next piece, which opens the same shells again.
    void cut(int nextLine)
    {
        std::vector<Block>* at = &m_blocks;
        for (std::size_t i = 0; i < m_open.size(); ++i) {
            at->back().continues = true;
            at = &at->back().children;
        }
        pack();
        m_lineAbove = m_lastLine;
        m_firstLine = nextLine;
        std::vector<Block>* into = &m_blocks;
        for (const Open& open : m_open) {
            Block shell = open.shell;
            shell.continued = true;
            shell.continues = false;
            // A numbered list goes on with the number of the item that comes next.
            if (shell.kind == Block::Kind::OrderedList)
                shell.level = open.shell.level + open.placed;
            into->push_back(std::move(shell));
            into = &into->back().children;
        }
        m_weight = 0;
    }

    // The current piece done: packed, with the end of what stood above it, and its own end
    // kept for the next.
    void pack()
    {
        VorixMarkdown::ParsedMarkdown piece;
        piece.root.kind = Block::Kind::Document;
        piece.root.children = std::move(m_blocks);
        piece.above = m_above;
        m_made.push_back({ VorixMarkdown::pack(piece), m_lineAbove, m_firstLine });
        m_above = std::make_shared<const Block>(
            piece.root.children.empty() ? Block() : endAsAbove(piece.root.children.back()));
        m_blocks.clear();
    }

    qsizetype m_share;
    const qsizetype m_nearShare;
    const int m_nearFrom;
    std::vector<Made> m_made;
    // The current piece.
    std::vector<Block> m_blocks;
    std::shared_ptr<const Block> m_above;
    int m_lineAbove = -1;
    int m_firstLine = -1;
    std::vector<Open> m_open;
    qsizetype m_weight = 0;
    int m_lastLine = -1;
};

// Where in the text each piece after the first starts: at the first written line after the first
// blank line under the text above it (what closes a block, such as a fence, stands before that
// blank line; what opens the next one, after it), else at the start of its first block's line.
// `cuts` holds for each such piece the last line of text above it and its first line; the result
// is their positions in `text`, in order.
std::vector<std::pair<qsizetype, int>> pieceStarts(
    QStringView text, const std::vector<std::pair<int, int>>& cuts, int* lines)
{
    std::vector<std::pair<qsizetype, int>> positions;
    positions.reserve(cuts.size());
    qsizetype start = 0;
    int line = 0;
    int previous = 0;
    const auto nextLine = [&] {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        if (end < text.size())
            end += text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1;
        return end;
    };
    for (auto [above, first] : cuts) {
        above = std::max(above, previous - 1);
        if (first <= above)
            first = above + 1;
        // Up to the line after the one above, then through the lines up to the first.
        while (line <= above && start < text.size()) {
            start = nextLine();
            ++line;
        }
        int chosen = first;
        qsizetype chosenStart = -1;
        bool blankSeen = false;
        while (line < first && start < text.size()) {
            const qsizetype end = nextLine();
            if (VorixMarkdown::isBlankLine(text.mid(start, end - start))) {
                blankSeen = true;
            } else if (blankSeen) {
                chosen = line;
                chosenStart = start;
                break;
            }
            start = end;
            ++line;
        }
        if (chosenStart < 0)
            chosenStart = start;
        positions.push_back({ std::min(chosenStart, qsizetype(text.size())), chosen });
        previous = chosen;
    }
    // And the text's lines, to the end.
    while (start < text.size()) {
        start = nextLine();
        ++line;
    }
    *lines = line;
    return positions;
}

} // namespace

std::shared_ptr<const VorixMarkdown::ParsedMarkdown> Piece::parsed() const
{
    return packed.isEmpty() ? nullptr : VorixMarkdown::unpack(packed);
}

qsizetype costEstimate(QStringView text, qsizetype pieceLength)
{
    // A line may start a block: a heading or a list item of a few characters costs the parser
    // and the layout several times what its characters do in prose; so does an emoji.
    constexpr qsizetype lineCost = 12;
    if (pieceLength <= 0 || text.size() >= 2 * pieceLength)
        return text.size();
    // Counted only up to two pieces' worth: a session's rows are built from every reply in it.
    const qsizetype enough = 2 * pieceLength;
    qsizetype estimate = text.size();
    for (qsizetype at = 0; at < text.size() && estimate < enough; ++at) {
        const char16_t u = text[at].unicode();
        if (u == u'\n')
            estimate += lineCost;
        else if (startsPictograph(u))
            estimate += emojiWeight;
    }
    return estimate;
}

QList<Piece> pieces(
    const QString& text, qsizetype pieceLength, VorixMarkdown::ParseControl* control)
{
    std::vector<std::pair<qsizetype, qsizetype>> kept;
    const QString shown = VorixMarkdown::withoutComments(text, kept);
    if (!cutIntoPieces(text, pieceLength)) {
        const auto parsed = VorixMarkdown::parse(shown);
        if (!parsed)
            return { Piece { 0, text.size(), {}, true } };
        return { Piece { 0, text.size(), VorixMarkdown::pack(*parsed), false } };
    }
    // A reply cut into longer pieces than usual (one of a hundred megabytes: see
    // MarkdownPieceWorker) has pieces of the usual length near its end, where it is read as it
    // comes, and where the transcript lays out what it shows once the pieces come.
    const qsizetype nearShare = std::min(pieceLength, defaultPieceLength);
    int nearFrom = -1;
    if (pieceLength > nearShare) {
        const qsizetype nearAt = std::max<qsizetype>(0, shown.size() - 12 * nearShare);
        nearFrom = int(QStringView(shown).left(nearAt).count(u'\n'));
    }
    Dealer dealer(nearShare, pieceLength, nearFrom);
    if (!VorixMarkdown::parseInto(shown, dealer, pieceLength, control))
        return { Piece { 0, text.size(), {}, true } };
    std::vector<Dealer::Made>& made = dealer.finish();
    std::vector<std::pair<int, int>> cuts;
    for (std::size_t i = 1; i < made.size(); ++i)
        cuts.push_back({ made[i].lineAbove, made[i].firstLine });
    int lines = 0;
    const std::vector<std::pair<qsizetype, int>> starts = pieceStarts(shown, cuts, &lines);
    // A position in the text shown is found in the text by the stretches kept around comments:
    // a cut where a comment was stands after it.
    const auto inText = [&kept](qsizetype at) {
        const auto stretch = std::prev(std::upper_bound(kept.begin(), kept.end(), at,
            [](qsizetype position, const auto& k) { return position < k.first; }));
        return stretch->second + (at - stretch->first);
    };
    QList<Piece> out;
    out.reserve(qsizetype(made.size()));
    qsizetype from = 0;
    int line = 0;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const bool last = i + 1 == made.size();
        const qsizetype to = last ? text.size() : std::max(from, inText(starts[i].first));
        const int nextLine = last ? lines : std::max(line, starts[i].second);
        out.append(Piece { from, to, std::move(made[i].packed), false, nextLine - line });
        from = to;
        line = nextLine;
    }
    return out;
}

std::optional<std::pair<QString, bool>> codeGoingOn(const QByteArray& packed)
{
    const auto parsed = packed.isEmpty() ? nullptr : VorixMarkdown::unpack(packed);
    if (!parsed || parsed->root.children.empty())
        return std::nullopt;
    // Down the blocks the piece starts inside.
    const Block* block = &parsed->root.children.front();
    while (block->continued && !block->children.empty())
        block = &block->children.front();
    if (block->kind != Block::Kind::CodeBlock || !block->continued)
        return std::nullopt;
    return std::pair { block->code, block->continues };
}

QList<Piece> lines(const QString& text, qsizetype pieceLength)
{
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return { Piece { 0, text.size(), {}, true } };
    // Away from the end, where a reply opens, a piece is several pieces long: each cut reads a
    // page of the text, and reading the pages of a reply of megabytes, not yet in the processor's
    // reach, is the dearest part of showing it before its pieces come.
    // Within three such pieces' length of the end, pieces are a piece long.
    const qsizetype farLength = 4 * pieceLength;
    QList<Piece> out;
    out.reserve(text.size() / farLength + 12);
    qsizetype from = 0;
    while (text.size() - from >= 2 * pieceLength) {
        const qsizetype length = text.size() - from >= 3 * farLength ? farLength : pieceLength;
        const qsizetype found = QStringView(text).mid(from + length, pieceLength).indexOf(u'\n');
        // A line longer than a piece is cut inside, between graphemes.
        const qsizetype cut = found >= 0 ? from + length + found + 1
                                         : GraphemeCut::before(text, from + length, from);
        out.append(Piece { from, cut, {}, true });
        from = cut;
    }
    out.append(Piece { from, text.size(), {}, true });
    return out;
}

} // namespace MarkdownPieces
