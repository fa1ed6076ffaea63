/*
 * Turns a parsed markdown tree into a compact byte string and back. `pack` writes a byte for
 * whether there is an `above` block, that block if so, then the root; `packBlock` recurses through
 * the children, and `unpack` runs a `PackReader` over the same bytes in the same order. The bytes
 * hold no field names or version, so the writing and reading halves must change together. The
 * source text and the blocks' line numbers are not written, so an unpacked tree lacks them.
 */
#include "MarkdownPacking.h"

#include <QString>

namespace VorixMarkdown {

namespace {

// Numbers take seven bits a byte, the high bit set on all bytes but the last; a text is its
// length in UTF-8 bytes and those bytes.
void packNumber(QByteArray& out, quint64 number)
{
    // The lowest seven bits go first: 300 is written as 0xAC (its low seven bits, 0x2C, with the
    // high bit set), then 0x02.
    while (number >= 0x80) {
        out += char(number | 0x80);
        number >>= 7;
    }
    out += char(number);
}

void packText(QByteArray& out, const QString& text)
{
    // The same single byte `packNumber` would write for length zero, so the reader needs no
    // special case.
    if (text.isEmpty()) {
        out += char(0);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    packNumber(out, quint64(utf8.size()));
    out += utf8;
}

// A block: its kind and the flags of what it has, then only what it has. Most blocks take three or
// four bytes besides their text.
constexpr unsigned continuedBit = 1;
constexpr unsigned continuesBit = 2;
constexpr unsigned tightBit = 4;
constexpr unsigned headerBit = 8;
constexpr unsigned levelBit = 16;
constexpr unsigned taskBit = 32;
constexpr unsigned languageBit = 64;
// From this flag up the flags no longer fit seven bits, so a block with any of them spends two
// bytes on its flags.
constexpr unsigned codeBit = 128;
constexpr unsigned restBit = 256;
constexpr unsigned alignmentBit = 512;

// A run: its kind and flags, then its styling, text and link when it has them.
enum PackedSpanBits : unsigned char { stylingBit = 4, textBit = 8, linkBit = 16 };

void packBlock(QByteArray& out, const Block& block)
{
    const unsigned bits = (block.continued ? continuedBit : 0)
        | (block.continues ? continuesBit : 0) | (block.tight ? tightBit : 0)
        | (block.header ? headerBit : 0) | (block.level != 0 ? levelBit : 0)
        | (block.task != 0 ? taskBit : 0) | (block.language.isEmpty() ? 0 : languageBit)
        | (block.code.isEmpty() ? 0 : codeBit) | (block.rest.isEmpty() ? 0 : restBit)
        | (block.alignment != Block::Alignment::Default ? alignmentBit : 0);
    out += char(block.kind);
    packNumber(out, bits);
    // Goes through 32 bits so that a negative level takes five bytes, not the ten its 64-bit
    // extension would; the reader casts back the same way.
    if (bits & levelBit)
        packNumber(out, quint64(quint32(block.level)));
    if (bits & taskBit)
        out += block.task;
    if (bits & alignmentBit)
        out += char(block.alignment);
    if (bits & languageBit)
        packText(out, block.language);
    if (bits & codeBit)
        packText(out, block.code);
    if (bits & restBit)
        packText(out, block.rest);
    packNumber(out, block.spans.size());
    for (const Span& span : block.spans) {
        // The kind has the low two bits to itself, so a span kind above 3 would run into
        // `stylingBit` and be misread.
        const unsigned char head = (unsigned char)(span.kind) | (span.flags != 0 ? stylingBit : 0)
            | (span.text.isEmpty() ? 0 : textBit) | (span.link.isEmpty() ? 0 : linkBit);
        out += char(head);
        if (head & stylingBit)
            out += char(span.flags);
        if (head & textBit)
            packText(out, span.text);
        if (head & linkBit)
            packText(out, span.link);
    }
    packNumber(out, block.children.size());
    for (const Block& child : block.children)
        packBlock(out, child);
}

// A cursor over the packed bytes. A failed read clears `ok`, which nothing sets again, and yields
// zero or an empty text, so callers may read on and check `ok` later.
struct PackReader
{
    const char* at;
    const char* end;
    bool ok = true;

    quint64 number()
    {
        quint64 value = 0;
        // At most ten bytes (shifts 0 to 63) make up a number; running out of bytes, or a tenth
        // that still has its high bit set, is a failure.
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= end)
                break;
            const auto byte = static_cast<unsigned char>(*at++);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        ok = false;
        return 0;
    }

    char byte()
    {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return *at++;
    }

    QString text()
    {
        const quint64 size = number();
        // Compared unsigned, before the cast to `qsizetype`, so a huge length cannot turn negative
        // and pass.
        if (size > quint64(end - at)) {
            ok = false;
            return {};
        }
        const QString out = QString::fromUtf8(at, qsizetype(size));
        at += size;
        return out;
    }

    // Blocks nest no deeper than the parser keeps them; deeper bytes are none it made.
    void block(Block& out, int depth)
    {
        if (depth > 256) {
            ok = false;
            return;
        }
        out.kind = Block::Kind(byte());
        const unsigned bits = unsigned(number());
        out.continued = bits & continuedBit;
        out.continues = bits & continuesBit;
        out.tight = bits & tightBit;
        out.header = bits & headerBit;
        // The optional fields carry no tags: they must be read in the order `packBlock` writes
        // them, under the same bits.
        if (bits & levelBit)
            out.level = int(quint32(number()));
        if (bits & taskBit)
            out.task = byte();
        if (bits & alignmentBit)
            out.alignment = Block::Alignment(byte());
        if (bits & languageBit)
            out.language = text();
        if (bits & codeBit)
            out.code = text();
        if (bits & restBit)
            out.rest = text();
        const quint64 spans = number();
        // Each span takes at least its head byte, so a count above the bytes left is false, and is
        // refused before `resize` allocates for it. The count of children is checked likewise.
        if (spans > quint64(end - at)) {
            ok = false;
            return;
        }
        out.spans.resize(std::size_t(spans));
        for (Span& span : out.spans) {
            const auto head = static_cast<unsigned char>(byte());
            span.kind = Span::Kind(head & 3);
            if (head & stylingBit)
                span.flags = std::uint8_t(byte());
            if (head & textBit)
                span.text = text();
            if (head & linkBit)
                span.link = text();
        }
        const quint64 children = number();
        if (children > quint64(end - at)) {
            ok = false;
            return;
        }
        out.children.resize(std::size_t(children));
        for (Block& child : out.children) {
            // Stops at the first failure, rather than walking the rest of a possibly long list of
            // empty children.
            if (!ok)
                return;
            block(child, depth + 1);
        }
    }
};

} // namespace

QByteArray pack(const ParsedMarkdown& parsed)
{
    QByteArray out;
    out += char(parsed.above ? 1 : 0);
    if (parsed.above)
        packBlock(out, *parsed.above);
    packBlock(out, parsed.root);
    // Kept by the thousand: without the room it grew into.
    out.squeeze();
    return out;
}

std::shared_ptr<const ParsedMarkdown> unpack(const QByteArray& packed)
{
    PackReader reader { packed.constData(), packed.constData() + packed.size() };
    auto parsed = std::make_shared<ParsedMarkdown>();
    if (reader.byte() == 1) {
        auto above = std::make_shared<Block>();
        reader.block(*above, 0);
        parsed->above = std::move(above);
    }
    reader.block(parsed->root, 0);
    // Bytes left over count as failure too: a whole packed text is used up exactly.
    if (!reader.ok || reader.at != reader.end)
        return nullptr;
    return parsed;
}

} // namespace VorixMarkdown
