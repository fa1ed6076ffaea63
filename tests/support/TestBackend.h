#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace VorixTest {

// One request as the backend received it.
struct RecordedRequest
{
    QByteArray method;
    // The request target exactly as sent ("/a%2Fb/x?limit=20"), its path and its raw query.
    QByteArray target;
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (any case), or nothing.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// One piece of a streamed answer, written after waiting `delayMs`.
struct StreamChunk
{
    QByteArray bytes;
    int delayMs = 0;
};

// How the backend answers one request.
struct BackendReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Slow mode: wait this long before answering.
    int delayMs = 0;
    // Streamed mode: the body goes out chunk by chunk (chunked transfer), not from `body`.
    std::optional<QList<StreamChunk>> chunks;
    // Broken mode: after the chunks the connection is dropped instead of ending the body.
    bool dropAfterChunks = false;
    // Close-delimited mode: the streamed body has neither chunks nor a declared length; it ends
    // where the server closes the connection, as an HTTP/1.0-style stream through a proxy does.
    bool closeDelimited = false;
    // Stall mode: after the chunks the connection stays silent this long before the body ends.
    int stallAfterChunksMs = 0;
    // Lost-answer mode: the request is read (and logged), then the connection closes without a
    // byte of answer, as when a backend goes away mid-call.
    bool dropWithoutAnswer = false;
    // Endless mode (chunked): after the chunks, `repeat` goes out again and again until the
    // client goes away or `repeatLimit` bytes of it have gone out.
    QByteArray repeat;
    qint64 repeatLimit = 0;
    // Counts every byte of the body written to the connection (streamed and endless modes).
    std::shared_ptr<std::atomic<qint64>> written;
    // Interim heads ("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"), written on the
    // connection as they are before the answer and its delay.
    QList<QByteArray> informational;
    // Coded mode: makes a coder for each answer, through which the body or every piece of it
    // goes (`last` set at its end); see EncodedBody.h. `written` counts the bytes before coding.
    std::function<std::function<QByteArray(QByteArrayView piece, bool last)>()> encoder;

    static BackendReply json(const QByteArray& body, int status = 200);
    // A file under tests/support/fixtures/.
    static BackendReply fixture(const QString& name, int status = 200);
    static BackendReply eventStream(const QList<StreamChunk>& chunks);
    // Server-sent-event text split into chunks of at most `chunkSize` bytes (1: byte by byte).
    static BackendReply eventStream(const QByteArray& text, int chunkSize, int delayMs = 0);
    static BackendReply lostAnswer();
    // `head` once, then `unit` over and over: an answer that never ends, up to `limit` bytes.
    static BackendReply endless(const QByteArray& head, const QByteArray& unit, qint64 limit,
        const QByteArray& contentType = "application/json");
};

// A small HTTP server on 127.0.0.1 (an ephemeral port) running on its own threads. Tests register
// answers per method and path (the path as sent, percent escapes included), then assert what the
// client sent through the request log. An unknown route answers 404.
class TestBackend
{
public:
    using Handler = std::function<BackendReply(const RecordedRequest&)>;

    TestBackend();
    // On a fixed port (0: any free port).
    explicit TestBackend(int port);
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    // One backend per test program, created on first use. Call `reset()` between tests.
    static TestBackend& shared();

    int port() const;
    QUrl baseUrl() const;

    void route(const QByteArray& method, const QByteArray& path, BackendReply reply);
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    // Every path that starts with `prefix` and has no exact route, for routes with identifiers in
    // them ("/api/vault/credentials/"); the longest matching prefix wins.
    void routePrefix(const QByteArray& method, const QByteArray& prefix, Handler handler);
    // 401-then-success: a request on this route without "Authorization: Bearer <token>" gets
    // `unauthorized`; one with it gets `reply`.
    void requireBearer(const QByteArray& method, const QByteArray& path, const QByteArray& token,
        BackendReply reply,
        BackendReply unauthorized = BackendReply::json("{\"detail\":\"expired\"}", 401));

    // Holds the answers to the next `count` requests of `method` and `path` at the server: each is
    // made by its route when the request arrives (so it says what the backend had then), and goes
    // out when released (or at `reset()`). A client's request that crossed a change on the wire,
    // on demand.
    void hold(const QByteArray& method, const QByteArray& path, int count);
    // How many answers on `method` and `path` are held now.
    int held(const QByteArray& method, const QByteArray& path) const;
    // How many answers on `method` and `path` were held in all, released or not. A request is in
    // the log a moment before it counts here.
    int heldInAll(const QByteArray& method, const QByteArray& path) const;
    // Lets the first `count` answers held now on `method` and `path` go out, in the order their
    // requests came (all of them when negative). Requests still to be held are held as they come.
    void release(const QByteArray& method, const QByteArray& path, int count = -1);

    // Removes every route and the log, and wakes every slow, stalled or held answer still running.
    void reset();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QByteArray& path) const;
    // Waits, running the event loop, until at least `count` requests were received.
    bool waitForRequests(int count, int timeoutMs = 60000) const;

    // Connections to this backend on which a request may still come or be taken in: open at the
    // client, or closed there but not yet read to their end and closed by the server (its answer
    // to every request on it made and logged). Once a client has closed its connections, none is
    // left when the server has taken in everything the client sent.
    int unfinishedConnections() const;
    // Connections to this backend that the client has not closed (or begun to close) yet, whatever
    // the server still holds on them: none once a client has aborted all it had here.
    int connectionsOpenAtClient() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace VorixTest
