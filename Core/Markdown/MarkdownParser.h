#pragma once

#include "Core/Markdown/MarkdownNode.h"

#include <QStringView>

#include <atomic>
#include <memory>

namespace VorixMarkdown {

// Parses a message's markdown: CommonMark with tables, strikethrough, task lists, bare links and
// formulas between single or double dollar signs; raw HTML stays literal text and nothing is ever
// fetched. An inline formula never spans a line break (such a span stays literal text). Quotes
// and lists nested past a fixed depth keep their text but not their nesting (in a long text, the
// markers of a line past it show as written); constructs past the bounds of MarkdownSource.h
// show as written.
// Returns nothing when the parser gives up (it aborts only on allocation failure), which callers
// treat as a failed parse: nothing is cached for it.
//
// A long text is read in parts of about `partLength` characters where it can be cut (partEnds in
// MarkdownSource.h), each as the parser reads a whole text: what it keeps of a part, many times
// the part's size, goes at the part's end. Parts read as the whole text does, but that the parser
// reads a few constructs differently by where they stand in its input (a heading closing a list
// item, before a blank line); texts are read in the same parts wherever they are read, so that a
// text reads the same in the pieces of a long reply as whole.
constexpr qsizetype defaultPartLength = 1 << 15;
std::shared_ptr<const ParsedMarkdown> parse(
    const QString& source, qsizetype partLength = defaultPartLength);
// Receives the blocks of a text as the parser completes them, in order, so that a long text is
// never held whole as blocks. A block that holds blocks (a list, an item, a quote) may come open:
// as a shell without its blocks, which then follow one by one until it closes.
class BlockSink
{
public:
    virtual ~BlockSink() = default;
    virtual void open(Block&& shell) = 0;
    // A complete block, in the innermost block open.
    virtual void add(Block&& block) = 0;
    virtual void close() = 0;
};

// A parse of a long text run on another thread: told to stop from any thread, it ends at the next
// block or part it reads (a part at most once the parser reads it), and it adds the characters of
// each part it has read to `read`, when given.
struct ParseControl
{
    std::atomic<bool> stop { false };
    std::atomic<qsizetype>* read = nullptr;
    bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

// Parses `source` as `parse` does (in its default parts), handing its blocks to `sink` as they
// complete; the blocks of the blocks still open are handed on whenever those held back come to
// about `every` characters of text. False when the parser gave up or was stopped.
bool parseInto(
    const QString& source, BlockSink& sink, qsizetype every, ParseControl* control = nullptr);

// Decodes one character reference as the parser reports it ("&amp;", "&#233;", "&#x1F600;").
// A reference it does not know stays as written.
QString decodeEntity(QStringView entity);

} // namespace VorixMarkdown
