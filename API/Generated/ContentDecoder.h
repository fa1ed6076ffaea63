#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace Vorix {

// Undoes the content coding of an answer as its bytes arrive, never writing more than it is
// allowed to: a few bytes of a compressed answer can stand for gigabytes, so the caller gives the
// room left with every piece and the decoder stops there, keeping the rest for a later call. Qt's
// own decoding inflates everything that arrived before anyone can count it; the client therefore
// asks for the codings this class reads and decodes them itself. The decoders' windows are
// bounded too (zstd's to 8 MiB, as browsers bound it), so the memory an answer costs is the room
// plus a little.
class ContentDecoder
{
public:
    enum class Coding {
        identity,
        gzip,
        deflate,
        brotli,
        zstd,
    };

    enum class Result {
        // All that was given is decoded and written.
        decoded,
        // The room given is used up and more may follow: the decoder keeps what it has not
        // decoded, and a later call (with the next piece, or none) goes on from there.
        full,
        // The piece is not of its coding (or follows the coded stream's end).
        corrupt,
        // A zstd frame asks for a larger window than the decoder allows.
        windowTooLarge,
    };

    // The coding a "Content-Encoding" value names: none or "identity" is no coding; nothing for a
    // coding this class does not read, or for several applied one after the other.
    static std::optional<Coding> codingOf(QByteArrayView contentEncoding);
    // The "Accept-Encoding" the client sends: exactly the codings this class reads.
    static QByteArray acceptedCodings();

    explicit ContentDecoder(Coding coding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    Coding coding() const { return m_coding; }

    // Decodes what an earlier call kept and then `piece`, appending to `out` at most `room`
    // bytes. `out` grows to hold what is written, and never past `room` bytes beyond its size.
    // What the room leaves is kept once and read on from where it stopped, never copied again.
    Result decode(QByteArrayView piece, QByteArray& out, qint64 room);

    // Whether all that was given ends where its coded stream ends (or nothing was given): an
    // answer whose transfer ended before that was cut short, however whole its transfer looked.
    bool isComplete() const;

    // The largest window a zstd answer may ask for.
    static constexpr qint64 zstdWindowMax = qint64(1) << 23;

    // One coding's decoder.
    struct State;

private:
    Coding m_coding;
    std::unique_ptr<State> m_state;
    // Coded bytes not decoded yet, when the room ran out, from `m_pendingAt` on.
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
};

} // namespace Vorix
