/*
 * Compresses reply bodies piece by piece as gzip, deflate, brotli or zstd. Each encoder class
 * wraps one library's stream and offers the same code(piece, last) call, which drains all pending
 * output before returning. A template hides the class behind a PieceEncoder, which the one-shot
 * and reply helpers build on. Stream state carries over between calls, so pieces must come in
 * order, and the one marked last ends the stream.
 */
#include "EncodedBody.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>

namespace VorixTest {

namespace {

// zlib's deflate, with the gzip or zlib wrapping.
class ZlibEncoder
{
public:
    explicit ZlibEncoder(bool gzip)
    {
        // Adding 16 to the window bits asks zlib for a gzip wrapper: 15 + 16 = 31 for gzip, a
        // plain 15 for the zlib wrapper.
        deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + (gzip ? 16 : 0), 9,
            Z_DEFAULT_STRATEGY);
    }
    ~ZlibEncoder() { deflateEnd(&m_stream); }

    QByteArray code(QByteArrayView piece, bool last)
    {
        QByteArray out;
        // The cast only satisfies zlib's non-const pointer type; deflate doesn't write to its
        // input.
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        m_stream.avail_in = uInt(piece.size());
        // A sync flush pushes out everything given so far, so the receiver can decode each piece
        // on arrival instead of waiting for the end.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            char buffer[64 * 1024];
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, flush);
            // A completely filled buffer may mean more output is waiting, so the loop goes round
            // again; any space left over means deflate has finished this piece.
            out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        return out;
    }

private:
    z_stream m_stream {};
};

class BrotliEncoder
{
public:
    BrotliEncoder()
        : m_state(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr))
    {
        // Fast enough to code an endless answer as it goes out.
        BrotliEncoderSetParameter(m_state, BROTLI_PARAM_QUALITY, 5);
    }
    ~BrotliEncoder() { BrotliEncoderDestroyInstance(m_state); }

    QByteArray code(QByteArrayView piece, bool last)
    {
        QByteArray out;
        size_t availableIn = size_t(piece.size());
        auto nextIn = reinterpret_cast<const uint8_t*>(piece.data());
        const BrotliEncoderOperation operation
            = last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_FLUSH;
        while (true) {
            uint8_t buffer[64 * 1024];
            size_t availableOut = sizeof buffer;
            uint8_t* nextOut = buffer;
            BrotliEncoderCompressStream(
                m_state, operation, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            out.append(
                reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - availableOut));
            // Consumed input isn't enough to stop: brotli may still hold compressed bytes that
            // didn't fit the 64 KiB buffer, and leaving them would cut the flush short.
            if (availableIn == 0 && !BrotliEncoderHasMoreOutput(m_state))
                break;
        }
        return out;
    }

private:
    BrotliEncoderState* m_state;
};

class ZstdEncoder
{
public:
    explicit ZstdEncoder(int windowLog = 0)
        : m_context(ZSTD_createCCtx())
    {
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_compressionLevel, 3);
        // Zero keeps the window that zstd derives from the compression level.
        if (windowLog > 0)
            ZSTD_CCtx_setParameter(m_context, ZSTD_c_windowLog, windowLog);
    }
    ~ZstdEncoder() { ZSTD_freeCCtx(m_context); }

    QByteArray code(QByteArrayView piece, bool last)
    {
        QByteArray out;
        ZSTD_inBuffer in { piece.data(), size_t(piece.size()), 0 };
        const ZSTD_EndDirective directive = last ? ZSTD_e_end : ZSTD_e_flush;
        while (true) {
            char buffer[64 * 1024];
            ZSTD_outBuffer output { buffer, sizeof buffer, 0 };
            const size_t left = ZSTD_compressStream2(m_context, &output, &in, directive);
            out.append(buffer, qsizetype(output.pos));
            // Zero means the flush or frame end is fully written, while a positive value means
            // more remains. An error also ends the loop, returning whatever was produced up to
            // then.
            if (ZSTD_isError(left) || left == 0)
                break;
        }
        return out;
    }

private:
    ZSTD_CCtx* m_context;
};

template <typename Encoder, typename... Arguments> PieceEncoder encoderOf(Arguments... arguments)
{
    // The lambda shares ownership of the encoder, so copies of it continue one and the same
    // stream, and the library state is freed with the last copy.
    auto encoder = std::make_shared<Encoder>(arguments...);
    return [encoder](QByteArrayView piece, bool last) { return encoder->code(piece, last); };
}

} // namespace

QByteArray codingName(BodyCoding coding)
{
    switch (coding) {
    case BodyCoding::gzip:
        return "gzip";
    case BodyCoding::deflate:
        return "deflate";
    case BodyCoding::brotli:
        return "br";
    case BodyCoding::zstd:
        return "zstd";
    }
    return {};
}

// Each call starts a fresh stream, so a result serves one body only. Gzip and deflate share a
// class and differ just in the wrapper.
PieceEncoder pieceEncoder(BodyCoding coding)
{
    switch (coding) {
    case BodyCoding::gzip:
    case BodyCoding::deflate:
        return encoderOf<ZlibEncoder>(coding == BodyCoding::gzip);
    case BodyCoding::brotli:
        return encoderOf<BrotliEncoder>();
    case BodyCoding::zstd:
        return encoderOf<ZstdEncoder>();
    }
    return {};
}

QByteArray encodedBody(BodyCoding coding, QByteArrayView bytes)
{
    return pieceEncoder(coding)(bytes, true);
}

QByteArray zstdWithWindow(int windowLog, QByteArrayView bytes)
{
    // In two pieces: a frame begun before its size is known names its window in its header.
    ZstdEncoder encoder(windowLog);
    // An odd size leaves the extra byte to the second piece: 5 bytes split into 2 and 3.
    const qsizetype half = bytes.size() / 2;
    QByteArray coded = encoder.code(bytes.first(half), false);
    return coded + encoder.code(bytes.sliced(half), true);
}

BackendReply encodedReply(BackendReply reply, BodyCoding coding)
{
    reply.headers.append({ "Content-Encoding", codingName(coding) });
    // Stores a factory rather than an encoder, so every call begins a new stream even when the
    // reply is copied or sent repeatedly. The body itself isn't compressed here.
    reply.encoder = [coding] { return pieceEncoder(coding); };
    return reply;
}

} // namespace VorixTest
