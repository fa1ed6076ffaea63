// Every generated wire type, through the sample table of the round-trip test: a body that decodes
// must encode, decode again to an equal value with an equal hash, and print without secrets.
// SchemaDecoding covers a few types more strictly (only DecodingError may escape); this one covers
// them all.
//
// Input: bytes 0-1 pick the type's sample. A rest that begins with "{" or "[" is the body as it is;
// any other rest edits the sample's own body (byte 2 says where, the remaining bytes replace as
// many of its characters), so that mutations start from a body the type accepts. The rest is
// expanded first (VorixFuzz::expanded, up to 256 KiB), so that long lists and texts cost a few
// bytes.

#include "FuzzSupport.h"

#include "API/Generated/SchemaSamples.h"

namespace {

namespace Samples = VorixAPI::Components::Schemas::Samples;

QByteArray bodyFor(const Samples::Sample& sample, const QByteArray& rest)
{
    if (rest.startsWith('{') || rest.startsWith('['))
        return rest;
    QByteArray body(sample.input);
    if (rest.isEmpty())
        return body;
    const qsizetype at = qsizetype(uchar(rest.at(0))) * body.size() / 256;
    const QByteArray replacement = rest.mid(1);
    return body.replace(at, replacement.size(), replacement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QList<Samples::Sample>& all = Samples::all();
    const Samples::Sample& base = all.at((data[0] << 8 | data[1]) % all.size());
    const QByteArray body
        = bodyFor(base, VorixFuzz::expanded(data + 2, size - 2, qsizetype(1) << 18));
    // The sample check refuses any debug text holding this marker, which a body can carry in a
    // member that is no secret.
    if (body.contains("secret-value"))
        return 0;

    // A first run against an expected body of "null" tells whether the body decodes and, if it
    // does, what it encodes to; the second run checks that encoding round-trips.
    Samples::Sample sample = base;
    sample.input = body.constData();
    sample.expected = "null";
    sample.other = nullptr;
    const QString first = sample.check(sample);
    const QString encodesAs = QStringLiteral("encodes as ");
    if (!first.startsWith(encodesAs)) {
        VorixFuzz::check(first.startsWith(QStringLiteral("threw: ")) || first.isEmpty(),
            "a body either decodes or is refused",
            QString::fromUtf8(base.typeName) + u' ' + QString::fromUtf8(body) + u'\n' + first);
        return 0;
    }
    const QByteArray encoded = first.mid(encodesAs.size()).toUtf8();
    sample.expected = encoded.constData();
    const QString second = sample.check(sample);
    VorixFuzz::check(second.isEmpty(), "a decoded value round-trips",
        QString::fromUtf8(base.typeName) + u' ' + QString::fromUtf8(body) + u'\n' + second);
    return 0;
}
