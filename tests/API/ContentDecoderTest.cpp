// The decoder of coded answers, fed as a connection feeds it: in pieces of any size, with a room
// that a few coded bytes may overflow many times over.
#include "API/Generated/ContentDecoder.h"

#include "support/EncodedBody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using Vorix::ContentDecoder;
using VorixTest::BodyCoding;

namespace {

// Goes through the header name, so the tests pick a decoder the way an answer's Content-Encoding
// would. The dereference needs codingOf() to know the name of each BodyCoding.
ContentDecoder::Coding decoderCoding(BodyCoding coding)
{
    return *ContentDecoder::codingOf(VorixTest::codingName(coding));
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Such bytes hardly
// compress, which makes the coded form about as long as the body.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Rows that differ in little but their number, so the list compresses well and a short coded piece
// stands for much text.
QByteArray sessionList(int rows)
{
    QJsonArray sessions;
    for (int i = 0; i < rows; ++i)
        sessions.append(QJsonObject { { "id", QStringLiteral("s%1").arg(i) },
            { "title", QStringLiteral("Session number %1").arg(i) }, { "type", "topic" },
            { "updated_at", "2026-02-02T08:00:00Z" } });
    return QJsonDocument(QJsonObject { { "sessions", sessions } }).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(ContentDecoder, PiecesOfAnySizeDecodeToTheWholeAnswer)
{
    // No body at all, a tiny one, one that compresses well and one that does not. The empty body
    // still has coded bytes to decode, so the loop below runs for it too.
    const QList<QByteArray> bodies { QByteArray(), QByteArray("{}"), sessionList(1000),
        randomBytes(64 * 1024, 7) };
    for (const BodyCoding coding : everyBodyCoding) {
        for (const QByteArray& body : bodies) {
            const QByteArray coded = VorixTest::encodedBody(coding, body);
            for (const quint32 seed : { 1u, 2u, 3u }) {
                SCOPED_TRACE(std::string(VorixTest::codingName(coding).constData()) + " "
                    + std::to_string(body.size()) + " seed " + std::to_string(seed));
                QRandomGenerator random(seed);
                ContentDecoder decoder(decoderCoding(coding));
                QByteArray out;
                qsizetype at = 0;
                // The seed also sets the range of piece sizes. bounded(1) can give nothing but 0,
                // so seed 1 feeds single bytes; seed 2 feeds 1 to 64 bytes and seed 3 up to 256
                // KiB, in each case cut to what is left.
                while (at < coded.size()) {
                    // Single bytes, small pieces and large ones.
                    const qsizetype size = std::min<qsizetype>(coded.size() - at,
                        1
                            + random.bounded(seed == 1 ? 1
                                    : seed == 2        ? 64
                                                       : 256 * 1024));
                    // The room is one byte more than the body still lacks, so a right decoder does
                    // not run out of it and must answer `decoded`, not `full`. For "{}" it is 3 at
                    // the start and still 1 once both bytes are out.
                    ASSERT_EQ(decoder.decode(QByteArrayView(coded).sliced(at, size), out,
                                  body.size() + 1 - out.size()),
                        ContentDecoder::Result::decoded);
                    at += size;
                    // After every piece, what came out is the answer's beginning.
                    ASSERT_TRUE(body.startsWith(out));
                }
                EXPECT_EQ(out, body);
            }
        }
    }
}

// Covers the way a caller bounds its memory: decode() stops at the room given, answers `full`, and
// keeps its place so that a later call can go on.
TEST(ContentDecoder, APieceStopsAtTheRoomAndGoesOnFromThereLater)
{
    // 64 MiB of spaces in a few kilobytes.
    const QByteArray body(64 * 1024 * 1024, ' ');
    const qint64 room = 1024 * 1024;
    for (const BodyCoding coding : everyBodyCoding) {
        SCOPED_TRACE(VorixTest::codingName(coding).constData());
        const QByteArray coded = VorixTest::encodedBody(coding, body);
        // Makes sure the premise holds: the coded form is under a hundredth of the body, so one
        // piece overflows the room many times.
        EXPECT_LT(coded.size(), body.size() / 100);
        ContentDecoder decoder(decoderCoding(coding));
        // A byte already in `out` shows that decode() appends, and that the room counts the new
        // bytes alone: the size afterwards is 1 + room.
        QByteArray out("[");
        EXPECT_EQ(decoder.decode(coded, out, room), ContentDecoder::Result::full);
        EXPECT_EQ(out.size(), 1 + room);
        // The capacity is bounded as well as the size, since a buffer grown ahead of need would
        // take memory beyond the room the caller granted.
        EXPECT_LE(out.capacity(), 1 + room);

        // Given more room, piece by piece, it goes on where it stopped, to the whole answer.
        qint64 total = out.size() - 1;
        ContentDecoder::Result result = ContentDecoder::Result::full;
        // The coded bytes were all handed over in the first call, so the input is empty here and
        // the decoder works off what it still holds. 63 MiB are left at no more than 7 MiB a call,
        // which takes at least nine calls.
        while (result == ContentDecoder::Result::full) {
            QByteArray next;
            result = decoder.decode({}, next, 7 * room);
            ASSERT_LE(next.size(), 7 * room);
            // Compares with spaces of the same length, so a wrong byte shows up in the piece it
            // came in; the total alone would miss it.
            ASSERT_EQ(next, QByteArray(next.size(), ' '));
            total += next.size();
        }
        EXPECT_EQ(result, ContentDecoder::Result::decoded);
        EXPECT_EQ(total, body.size());
    }
}

TEST(ContentDecoder, WhatIsNotOfItsCodingIsCorrupt)
{
    for (const BodyCoding coding : everyBodyCoding) {
        SCOPED_TRACE(VorixTest::codingName(coding).constData());
        ContentDecoder garbage(decoderCoding(coding));
        QByteArray out;
        // The fixed seed matters here: brotli has no signature at its start, so whether random
        // bytes are refused depends on the bytes themselves.
        EXPECT_EQ(
            garbage.decode(randomBytes(4096, 11), out, 1 << 20), ContentDecoder::Result::corrupt);
    }
    // Another gzip member may follow the first; nothing may follow a deflate stream.
    const QByteArray one = VorixTest::encodedBody(BodyCoding::gzip, "one ");
    const QByteArray two = VorixTest::encodedBody(BodyCoding::gzip, "two");
    ContentDecoder members(ContentDecoder::Coding::gzip);
    QByteArray out;
    // The room of 100 is far above the 7 bytes of "one two", so the result turns on the second
    // member being read and not on space.
    EXPECT_EQ(members.decode(one + two, out, 100), ContentDecoder::Result::decoded);
    EXPECT_EQ(out, "one two");
    ContentDecoder trailing(ContentDecoder::Coding::deflate);
    out.clear();
    EXPECT_EQ(trailing.decode(VorixTest::encodedBody(BodyCoding::deflate, "x") + "junk", out, 100),
        ContentDecoder::Result::corrupt);
}

TEST(ContentDecoder, NamesOfCodings)
{
    using Coding = ContentDecoder::Coding;
    // Case and surrounding blanks do not matter, x-gzip is another name for gzip, and an empty
    // header means no coding. A list such as "gzip, br" gives no coding even though both names are
    // known by themselves.
    const struct
    {
        const char* header;
        std::optional<Coding> coding;
    } cases[] = {
        { "", Coding::identity },
        { "identity", Coding::identity },
        { " GZip ", Coding::gzip },
        { "x-gzip", Coding::gzip },
        { "deflate", Coding::deflate },
        { "br", Coding::brotli },
        { "zstd", Coding::zstd },
        { "compress", std::nullopt },
        { "gzip, br", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentDecoder::codingOf(c.header), c.coding) << c.header;
    // The order is part of the contract: the client sends this text as its Accept-Encoding header.
    EXPECT_EQ(ContentDecoder::acceptedCodings(), "zstd, br, gzip, deflate");
}

TEST(ContentDecoder, AStreamIsCompleteOnlyAtItsEnd)
{
    // An answer whose transfer ends before its coded stream does is cut short, wherever it is
    // cut: inside the header, the data or the trailer.
    const QByteArray body = sessionList(40);
    for (const BodyCoding coding : everyBodyCoding) {
        SCOPED_TRACE(VorixTest::codingName(coding).constData());
        const QByteArray coded = VorixTest::encodedBody(coding, body);
        // A decoder that was given nothing counts as complete, so an answer with no bytes at all
        // is not taken for one cut short.
        EXPECT_TRUE(ContentDecoder(decoderCoding(coding)).isComplete()) << "nothing given";
        // Tries each proper prefix, from one byte to all but the last, with a fresh decoder. The
        // work grows with the square of the coded length, a reason to keep the body at 40 rows.
        for (qsizetype cut = 1; cut < coded.size(); ++cut) {
            ContentDecoder decoder(decoderCoding(coding));
            QByteArray out;
            // A prefix is not corrupt: decode() answers `decoded` for it. Its result therefore
            // cannot show that an answer was cut short, and a caller has to ask isComplete() once
            // the transfer ends.
            ASSERT_EQ(decoder.decode(coded.left(cut), out, body.size() + 1),
                ContentDecoder::Result::decoded);
            ASSERT_FALSE(decoder.isComplete()) << "cut at " << cut << " of " << coded.size();
        }
        ContentDecoder whole(decoderCoding(coding));
        QByteArray out;
        ASSERT_EQ(whole.decode(coded, out, body.size() + 1), ContentDecoder::Result::decoded);
        EXPECT_TRUE(whole.isComplete());
        EXPECT_EQ(out, body);
    }
}

TEST(ContentDecoder, AZstdWindowPastTheBoundIsToldApart)
{
    // A frame that asks for a 128 MiB window is refused at its header, as one the decoder could
    // read but will not; one at the bound reads.
    const QByteArray body = randomBytes(256 * 1024, 5);
    ContentDecoder decoder(ContentDecoder::Coding::zstd);
    QByteArray out;
    // 27 is the base-two logarithm of the window size: 2^27 bytes are 128 MiB. The separate result
    // lets the client name the window as the reason instead of calling the answer unreadable.
    EXPECT_EQ(decoder.decode(VorixTest::zstdWithWindow(27, body), out, 1 << 20),
        ContentDecoder::Result::windowTooLarge);
    ContentDecoder bounded(ContentDecoder::Coding::zstd);
    out.clear();
    // 2^23 bytes are 8 MiB, the bound itself, which is still allowed. The room of 1 MiB exceeds
    // the 256 KiB body, so `full` cannot come up.
    EXPECT_EQ(bounded.decode(VorixTest::zstdWithWindow(23, body), out, 1 << 20),
        ContentDecoder::Result::decoded);
    EXPECT_EQ(out, body);
}
