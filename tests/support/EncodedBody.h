#pragma once

#include "TestBackend.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace VorixTest {

// The content codings a backend may send, made here for tests: whole bodies, and answers the
// test backend codes piece by piece as it writes them (an endless one included).
enum class BodyCoding {
    gzip,
    deflate,
    brotli,
    zstd,
};

inline constexpr BodyCoding everyBodyCoding[]
    = { BodyCoding::gzip, BodyCoding::deflate, BodyCoding::brotli, BodyCoding::zstd };

// Its name in "Content-Encoding".
QByteArray codingName(BodyCoding coding);

// `bytes` in `coding`, as one whole coded stream.
QByteArray encodedBody(BodyCoding coding, QByteArrayView bytes);

// `bytes` in one zstd frame whose header asks for a window of 2^`windowLog` bytes.
QByteArray zstdWithWindow(int windowLog, QByteArrayView bytes);

// A coder for one answer: each call codes one piece and flushes it, so a client can decode all
// that was written so far; `last` ends the coded stream.
using PieceEncoder = std::function<QByteArray(QByteArrayView piece, bool last)>;
PieceEncoder pieceEncoder(BodyCoding coding);

// `reply` sent in `coding`: its body (or its pieces, or its endless repetition) goes out coded,
// with "Content-Encoding". The content type must be one the server does not compress itself
// (not JSON or plain text; an event stream is fine).
BackendReply encodedReply(BackendReply reply, BodyCoding coding);

} // namespace VorixTest
