#include "ContentDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace Vorix {

namespace {

// How much output is made room for at a time; the room given bounds it.
constexpr qint64 outputStep = 256 * 1024;
// The largest window a zstd answer may ask for (2^23 bytes): what browsers accept for HTTP.
constexpr int zstdWindowLogMax = 23;
static_assert(ContentDecoder::zstdWindowMax == qint64(1) << zstdWindowLogMax);

// Where a decoder writes: the end of `out`, never more than the room given past its size.
class Output
{
public:
    Output(QByteArray& out, qint64 room)
        : m_out(out)
        , m_bound(out.size() + room)
    {
    }

    // Room for the decoder's next write at the end of `out`; empty once the room is used up.
    std::pair<char*, qint64> spare()
    {
        const qint64 step = std::min(outputStep, m_bound - m_out.size());
        if (step <= 0)
            return { nullptr, 0 };
        const qint64 wanted = m_out.size() + step;
        if (wanted > m_out.capacity()) {
            // Grows by doubling, as an append would, but never past the room.
            m_out.reserve(std::min(m_bound, std::max(wanted, 2 * qint64(m_out.capacity()))));
        }
        m_out.resize(wanted);
        return { m_out.data() + m_out.size() - step, step };
    }

    // Keeps `used` of the room `spare` gave, of `given`.
    void keep(qint64 given, qint64 used) { m_out.chop(given - used); }

private:
    QByteArray& m_out;
    qint64 m_bound;
};

bool isZlibHeader(unsigned char first, unsigned char second)
{
    return (first & 0x0f) == Z_DEFLATED && (first >> 4) + 8 <= MAX_WBITS
        && ((first << 8) | second) % 31 == 0;
}

} // namespace

struct ContentDecoder::State
{
    virtual ~State() = default;
    // Decodes `input` into `output` until all of it is taken and out, or the room is used up
    // (`full`); `input` is advanced past what was taken. With no input it writes what the
    // decoder still holds.
    virtual Result decode(QByteArrayView& input, Output& output) = 0;
    // Whether what was taken so far ends at the end of a coded stream (or nothing was taken).
    virtual bool atEnd() const = 0;
};

namespace {

using Result = ContentDecoder::Result;

class Identity : public ContentDecoder::State
{
public:
    Result decode(QByteArrayView& input, Output& output) override
    {
        while (!input.isEmpty()) {
            const auto [at, size] = output.spare();
            if (!at)
                return Result::full;
            const qint64 taken = std::min(size, qint64(input.size()));
            std::memcpy(at, input.data(), size_t(taken));
            output.keep(size, taken);
            input = input.sliced(taken);
        }
        return Result::decoded;
    }
    bool atEnd() const override { return true; }
};

// gzip (with one member after another, as concatenated files are) and deflate (a zlib stream, or
// the raw deflate data some servers send under that name).
class Zlib : public ContentDecoder::State
{
public:
    explicit Zlib(bool gzip)
        : m_gzip(gzip)
    {
    }

    ~Zlib() override
    {
        if (m_started)
            inflateEnd(&m_stream);
    }

    Result decode(QByteArrayView& input, Output& output) override
    {
        if (!m_started) {
            // A deflate answer tells by its first two bytes whether it has the zlib wrapping;
            // they may come in two pieces.
            if (!m_gzip && m_head.size() + input.size() < 2) {
                m_head.append(input);
                input = {};
                return Result::decoded;
            }
            const QByteArray first
                = m_head + input.first(std::min<qsizetype>(2, input.size())).toByteArray();
            const int windowBits = m_gzip                              ? MAX_WBITS + 32
                : isZlibHeader(uchar(first.at(0)), uchar(first.at(1))) ? MAX_WBITS
                                                                       : -MAX_WBITS;
            if (inflateInit2(&m_stream, windowBits) != Z_OK)
                return Result::corrupt;
            m_started = true;
            // A lone first byte gives no output of its own.
            QByteArrayView head(m_head);
            const Result started = feed(head, output);
            m_head.clear();
            if (started != Result::decoded)
                return started;
        }
        return feed(input, output);
    }

    bool atEnd() const override { return m_started ? m_ended : m_head.isEmpty(); }

private:
    Result feed(QByteArrayView& input, Output& output)
    {
        while (true) {
            if (m_ended) {
                if (input.isEmpty())
                    return Result::decoded;
                // Another gzip member may follow; nothing may follow a deflate stream.
                if (!m_gzip || inflateReset(&m_stream) != Z_OK)
                    return Result::corrupt;
                m_ended = false;
            }
            const auto [at, size] = output.spare();
            if (!at)
                return Result::full;
            const auto in = std::min<qsizetype>(input.size(), std::numeric_limits<uInt>::max());
            m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
            m_stream.avail_in = uInt(in);
            m_stream.next_out = reinterpret_cast<Bytef*>(at);
            m_stream.avail_out = uInt(size);
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            const qint64 used = size - qint64(m_stream.avail_out);
            const qsizetype consumed = in - qsizetype(m_stream.avail_in);
            output.keep(size, used);
            input = input.sliced(consumed);
            if (status == Z_STREAM_END) {
                m_ended = true;
                continue;
            }
            if (status != Z_OK && status != Z_BUF_ERROR)
                return Result::corrupt;
            // Input and room both there and neither used: zlib cannot go on.
            if (used == 0 && consumed == 0 && !input.isEmpty())
                return Result::corrupt;
            // All input taken and the room not filled: nothing more is pending.
            if (input.isEmpty() && m_stream.avail_out > 0)
                return Result::decoded;
        }
    }

    bool m_gzip;
    bool m_started = false;
    bool m_ended = false;
    QByteArray m_head;
    z_stream m_stream {};
};

class Brotli : public ContentDecoder::State
{
public:
    Brotli()
        : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
    }

    ~Brotli() override { BrotliDecoderDestroyInstance(m_state); }

    Result decode(QByteArrayView& input, Output& output) override
    {
        if (!m_state)
            return Result::corrupt;
        m_taken = m_taken || !input.isEmpty();
        size_t availableIn = size_t(input.size());
        auto nextIn = reinterpret_cast<const uint8_t*>(input.data());
        const auto advance = [&] { input = input.sliced(input.size() - qsizetype(availableIn)); };
        while (true) {
            if (m_ended)
                return availableIn > 0 ? Result::corrupt : Result::decoded;
            const auto [at, size] = output.spare();
            if (!at) {
                advance();
                return Result::full;
            }
            size_t availableOut = size_t(size);
            auto nextOut = reinterpret_cast<uint8_t*>(at);
            const BrotliDecoderResult status = BrotliDecoderDecompressStream(
                m_state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            output.keep(size, size - qint64(availableOut));
            switch (status) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                m_ended = true;
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // Brotli may ask for input while output it has decoded still waits in its ring
                // buffer (after a flushed block larger than the room it was given): that output
                // is written first, or it would wait for the next piece, which a stream that has
                // gone quiet never sends.
                if (BrotliDecoderHasMoreOutput(m_state))
                    break;
                advance();
                return Result::decoded;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            case BROTLI_DECODER_RESULT_ERROR:
                return Result::corrupt;
            }
        }
    }

    bool atEnd() const override { return m_ended || !m_taken; }

private:
    BrotliDecoderState* m_state;
    bool m_ended = false;
    bool m_taken = false;
};

// One frame after another, as zstd streams may come.
class Zstd : public ContentDecoder::State
{
public:
    Zstd()
        : m_context(ZSTD_createDCtx())
    {
        if (m_context)
            ZSTD_DCtx_setParameter(m_context, ZSTD_d_windowLogMax, zstdWindowLogMax);
    }

    ~Zstd() override { ZSTD_freeDCtx(m_context); }

    Result decode(QByteArrayView& input, Output& output) override
    {
        if (!m_context)
            return Result::corrupt;
        ZSTD_inBuffer in { input.data(), size_t(input.size()), 0 };
        while (true) {
            const auto [at, size] = output.spare();
            if (!at) {
                input = input.sliced(qsizetype(in.pos));
                return Result::full;
            }
            ZSTD_outBuffer out { at, size_t(size), 0 };
            const size_t before = in.pos;
            const size_t status = ZSTD_decompressStream(m_context, &out, &in);
            output.keep(size, qint64(out.pos));
            if (ZSTD_isError(status)) {
                return ZSTD_getErrorCode(status) == ZSTD_error_frameParameter_windowTooLarge
                    ? Result::windowTooLarge
                    : Result::corrupt;
            }
            // 0: a frame is decoded and all of it written; anything taken since opens another.
            if (status == 0)
                m_frameOpen = false;
            else if (in.pos > before || out.pos > 0)
                m_frameOpen = true;
            // All input taken and the room not filled: everything decodable so far is out.
            if (in.pos == in.size && out.pos < out.size) {
                input = {};
                return Result::decoded;
            }
        }
    }

    bool atEnd() const override { return !m_frameOpen; }

private:
    ZSTD_DCtx* m_context;
    bool m_frameOpen = false;
};

} // namespace

std::optional<ContentDecoder::Coding> ContentDecoder::codingOf(QByteArrayView contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toByteArray().toLower();
    if (name.isEmpty() || name == "identity")
        return Coding::identity;
    if (name == "gzip" || name == "x-gzip")
        return Coding::gzip;
    if (name == "deflate")
        return Coding::deflate;
    if (name == "br")
        return Coding::brotli;
    if (name == "zstd")
        return Coding::zstd;
    return std::nullopt;
}

QByteArray ContentDecoder::acceptedCodings() { return "zstd, br, gzip, deflate"; }

ContentDecoder::ContentDecoder(Coding coding)
    : m_coding(coding)
{
    switch (coding) {
    case Coding::identity:
        m_state = std::make_unique<Identity>();
        break;
    case Coding::gzip:
    case Coding::deflate:
        m_state = std::make_unique<Zlib>(coding == Coding::gzip);
        break;
    case Coding::brotli:
        m_state = std::make_unique<Brotli>();
        break;
    case Coding::zstd:
        m_state = std::make_unique<Zstd>();
        break;
    }
}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Result ContentDecoder::decode(QByteArrayView piece, QByteArray& out, qint64 room)
{
    Output output(out, std::max<qint64>(room, 0));
    if (m_pendingAt < m_pending.size()) {
        // What an earlier piece left when its room was used up goes first, read on in place.
        QByteArrayView rest = QByteArrayView(m_pending).sliced(m_pendingAt);
        const Result result = m_state->decode(rest, output);
        m_pendingAt = m_pending.size() - rest.size();
        if (result != Result::decoded) {
            if (result == Result::full && !piece.isEmpty()) {
                m_pending = rest.toByteArray() + piece.toByteArray();
                m_pendingAt = 0;
            }
            return result;
        }
        m_pending.clear();
        m_pendingAt = 0;
    }
    QByteArrayView rest(piece);
    const Result result = m_state->decode(rest, output);
    if (result == Result::full) {
        m_pending = rest.toByteArray();
        m_pendingAt = 0;
    }
    return result;
}

bool ContentDecoder::isComplete() const
{
    return m_pendingAt >= m_pending.size() && m_state->atEnd();
}

} // namespace Vorix
