#include "MarkdownPacking.h"

#include <QString>

namespace VorixMarkdown {

namespace {

// Numbers take seven bits a byte, the high bit set on all bytes but the last; a text is its
// length in UTF-8 bytes and those bytes.
void packNumber(QByteArray& out, quint64 number)
{
    while (number >= 0x80) {
        out += char(number | 0x80);
        number >>= 7;
    }
    out += char(number);
}

void packText(QByteArray& out, const QString& text)
{
    if (text.isEmpty()) {
        out += char(0);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    packNumber(out, quint64(utf8.size()));
    out += utf8;
}

enum PackedBlockBits : char { continuedBit = 1, continuesBit = 2, tightBit = 4, headerBit = 8 };

void packBlock(QByteArray& out, const Block& block)
{
    out += char(block.kind);
    out += char((block.continued ? continuedBit : 0) | (block.continues ? continuesBit : 0)
        | (block.tight ? tightBit : 0) | (block.header ? headerBit : 0));
    packNumber(out, quint64(quint32(block.level)));
    out += block.task;
    out += char(block.alignment);
    packText(out, block.language);
    packText(out, block.code);
    packText(out, block.rest);
    packNumber(out, block.spans.size());
    for (const Span& span : block.spans) {
        out += char(span.kind);
        out += char(span.flags);
        packText(out, span.text);
        packText(out, span.link);
    }
    packNumber(out, block.children.size());
    for (const Block& child : block.children)
        packBlock(out, child);
}

struct PackReader
{
    const char* at;
    const char* end;
    bool ok = true;

    quint64 number()
    {
        quint64 value = 0;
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
        const char bits = byte();
        out.continued = bits & continuedBit;
        out.continues = bits & continuesBit;
        out.tight = bits & tightBit;
        out.header = bits & headerBit;
        out.level = int(quint32(number()));
        out.task = byte();
        out.alignment = Block::Alignment(byte());
        out.language = text();
        out.code = text();
        out.rest = text();
        const quint64 spans = number();
        if (spans > quint64(end - at)) {
            ok = false;
            return;
        }
        out.spans.resize(std::size_t(spans));
        for (Span& span : out.spans) {
            span.kind = Span::Kind(byte());
            span.flags = std::uint8_t(byte());
            span.text = text();
            span.link = text();
        }
        const quint64 children = number();
        if (children > quint64(end - at)) {
            ok = false;
            return;
        }
        out.children.resize(std::size_t(children));
        for (Block& child : out.children) {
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
    if (!reader.ok || reader.at != reader.end)
        return nullptr;
    return parsed;
}

} // namespace VorixMarkdown
