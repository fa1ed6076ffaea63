#include "TestBackend.h"
#include "EncodedBody.h"
#include "TestBackendShutdown.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace VorixTest {

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

BackendReply BackendReply::json(const QByteArray& body, int status)
{
    BackendReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

BackendReply BackendReply::fixture(const QString& name, int status)
{
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/tests/support/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test fixture %s", qPrintable(name));
    return json(file.readAll(), status);
}

BackendReply BackendReply::eventStream(const QList<StreamChunk>& chunks)
{
    BackendReply reply;
    reply.contentType = "text/event-stream";
    reply.chunks = chunks;
    return reply;
}

BackendReply BackendReply::eventStream(const QByteArray& text, int chunkSize, int delayMs)
{
    QList<StreamChunk> chunks;
    for (qsizetype at = 0; at < text.size(); at += chunkSize)
        chunks.append({ text.mid(at, chunkSize), delayMs });
    return eventStream(chunks);
}

BackendReply BackendReply::lostAnswer()
{
    BackendReply reply;
    reply.dropWithoutAnswer = true;
    return reply;
}

BackendReply BackendReply::endless(
    const QByteArray& head, const QByteArray& unit, qint64 limit, const QByteArray& contentType)
{
    BackendReply reply;
    reply.contentType = contentType;
    reply.chunks = QList<StreamChunk> { { head, 0 } };
    reply.repeat = unit;
    reply.repeatLimit = limit;
    reply.written = std::make_shared<std::atomic<qint64>>(0);
    return reply;
}

namespace {

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Runs `act` on every connected socket of the process whose local and peer ports `matches`
// accepts. The server library offers no handle on its connections, so they are found among the
// process's descriptors by their two ports.
template <typename Matches, typename Act> void forEachConnection(Matches matches, Act act)
{
    for (int fd = 0; fd < 65536; ++fd) {
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (matches(portOf(local), portOf(peer)))
            act(fd);
    }
}

template <typename Matches> void shutDownConnections(Matches matches)
{
    forEachConnection(matches, [](int fd) { shutdown(fd, SHUT_RDWR); });
}

bool sameConnection(const httplib::Request& request, int local, int peer)
{
    return local == request.local_port && peer == request.remote_port;
}

// The coding the server library would give a whole body of `contentType` on its own: JSON and
// text, in brotli when the request accepts it, else in gzip.
std::optional<BodyCoding> libraryCoding(
    const httplib::Request& request, const QByteArray& contentType)
{
    const bool compressible
        = (contentType.startsWith("text/") && contentType != "text/event-stream")
        || contentType == "application/json" || contentType == "application/javascript"
        || contentType == "application/xml" || contentType == "application/xhtml+xml"
        || contentType == "image/svg+xml";
    if (!compressible)
        return std::nullopt;
    const std::string accepted = request.get_header_value("Accept-Encoding");
    if (accepted.find("br") != std::string::npos)
        return BodyCoding::brotli;
    if (accepted.find("gzip") != std::string::npos)
        return BodyCoding::gzip;
    return std::nullopt;
}

// Closes the connection a request came in on without answering.
void dropConnection(const httplib::Request& request)
{
    shutDownConnections([&](int local, int peer) { return sameConnection(request, local, peer); });
}

// Writes `bytes` on the connection a request came in on, ahead of what the server library writes.
void writeAhead(const httplib::Request& request, const QByteArray& bytes)
{
    forEachConnection([&](int local, int peer) { return sameConnection(request, local, peer); },
        [&](int fd) {
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t written
                    = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (written <= 0)
                    return;
                at += written;
            }
        });
}

} // namespace

struct TestBackend::State
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Set once the server's accept loop and its workers have ended.
    std::atomic<bool> finished = false;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // Bumped by reset(): a wait of an older generation ends at once.
    quint64 generation = 0;
    std::map<std::pair<QByteArray, QByteArray>, Handler> routes;
    std::map<std::pair<QByteArray, QByteArray>, Handler> prefixRoutes;
    QList<RecordedRequest> log;
    // Per method and path: how many answers are still to be held, and the held ones in the
    // order they came, the first `released` of them let go.
    struct Hold
    {
        int toHold = 0;
        quint64 arrived = 0;
        quint64 released = 0;
    };
    std::map<std::pair<QByteArray, QByteArray>, Hold> holds;

    // Sleeps up to `ms`; false when the backend stops or is reset meanwhile.
    bool pause(int ms, quint64 since)
    {
        if (ms <= 0)
            return true;
        std::unique_lock lock(mutex);
        return !wake.wait_for(
            lock, std::chrono::milliseconds(ms), [&] { return stopping || generation != since; });
    }

    // Waits while the answer to this request is held; false when the backend stops or is reset
    // meanwhile.
    bool awaitRelease(const RecordedRequest& request, quint64 since);

    void handle(const httplib::Request& request, httplib::Response& response);
};

bool TestBackend::State::awaitRelease(const RecordedRequest& request, quint64 since)
{
    std::unique_lock lock(mutex);
    const auto found = holds.find({ request.method, request.path });
    if (found == holds.end() || found->second.toHold == 0)
        return true;
    Hold& hold = found->second;
    --hold.toHold;
    const quint64 ticket = ++hold.arrived;
    // reset() drops the holds: `hold` is not touched once the generation has moved on.
    wake.wait(lock, [&] { return stopping || generation != since || hold.released >= ticket; });
    return !stopping && generation == since;
}

void TestBackend::State::handle(const httplib::Request& request, httplib::Response& response)
{
    RecordedRequest recorded;
    recorded.method = QByteArray::fromStdString(request.method);
    recorded.target = QByteArray::fromStdString(request.target);
    const qsizetype mark = recorded.target.indexOf('?');
    recorded.path = mark < 0 ? recorded.target : recorded.target.left(mark);
    recorded.query = mark < 0 ? QByteArray() : recorded.target.mid(mark + 1);
    for (const auto& [key, value] : request.headers)
        recorded.headers.append(
            { QByteArray::fromStdString(key), QByteArray::fromStdString(value) });
    recorded.body = QByteArray::fromStdString(request.body);

    Handler handler;
    quint64 since = 0;
    {
        std::lock_guard lock(mutex);
        log.append(recorded);
        since = generation;
        const auto found = routes.find({ recorded.method, recorded.path });
        if (found != routes.end()) {
            handler = found->second;
        } else {
            qsizetype longest = -1;
            for (const auto& [key, candidate] : prefixRoutes) {
                if (key.first == recorded.method && recorded.path.startsWith(key.second)
                    && key.second.size() > longest) {
                    longest = key.second.size();
                    handler = candidate;
                }
            }
        }
    }
    BackendReply reply
        = handler ? handler(recorded) : BackendReply::json("{\"detail\":\"Not Found\"}", 404);
    if (!awaitRelease(recorded, since))
        return;
    for (const QByteArray& head : reply.informational)
        writeAhead(request, head);
    if (!pause(reply.delayMs, since))
        return;
    if (reply.dropWithoutAnswer) {
        dropConnection(request);
        return;
    }

    response.status = reply.status;
    for (const auto& [key, value] : reply.headers)
        response.set_header(key.toStdString(), value.toStdString());
    if (!reply.chunks) {
        const QByteArray body = reply.encoder ? reply.encoder()(reply.body, true) : reply.body;
        const bool coded = reply.encoder || response.has_header("Content-Encoding");
        const std::optional<BodyCoding> coding
            = coded || body.isEmpty() ? std::nullopt : libraryCoding(request, reply.contentType);
        if (!coding) {
            response.set_content(body.toStdString(), reply.contentType.toStdString());
            return;
        }
        // The server library would code the body itself, but at brotli's slowest quality and all
        // of it before the head goes out: a 30 MB answer keeps the client waiting minutes with
        // nothing to read. The same coding is made here at a quick setting and sent as it is
        // (the library codes no body of a known length given by a provider).
        const auto sent = std::make_shared<const QByteArray>(encodedBody(*coding, body));
        response.set_header("Content-Encoding", codingName(*coding).toStdString());
        response.set_content_provider(size_t(sent->size()), reply.contentType.toStdString(),
            [sent](size_t offset, size_t length, httplib::DataSink& sink) {
                const size_t left = size_t(sent->size()) - std::min(offset, size_t(sent->size()));
                return sink.write(sent->constData() + offset, std::min(length, left));
            });
        return;
    }
    if (reply.dropAfterChunks) {
        // Promise more bytes than are sent, then close: a client cannot take the cut-off body
        // for a whole one, which an unfinished chunked body does not always guarantee.
        qsizetype sent = 0;
        for (const StreamChunk& chunk : *reply.chunks)
            sent += chunk.bytes.size();
        response.set_content_provider(size_t(sent + 1024), reply.contentType.toStdString(),
            [this, reply, since](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return false;
                for (const StreamChunk& chunk : *reply.chunks) {
                    if (!pause(chunk.delayMs, since))
                        return false;
                    if (!chunk.bytes.isEmpty()
                        && !sink.write(chunk.bytes.constData(), chunk.bytes.size()))
                        return false;
                }
                return false;
            });
        return;
    }
    const auto provider = [this, reply, since](size_t, httplib::DataSink& sink) {
        const auto encode = reply.encoder ? reply.encoder() : nullptr;
        const auto send = [&](const QByteArray& bytes) {
            return bytes.isEmpty() || sink.write(bytes.constData(), bytes.size());
        };
        const auto write = [&](const QByteArray& bytes) {
            if (bytes.isEmpty())
                return true;
            if (!send(encode ? encode(bytes, false) : bytes))
                return false;
            if (reply.written)
                *reply.written += bytes.size();
            return true;
        };
        for (const StreamChunk& chunk : *reply.chunks) {
            if (!pause(chunk.delayMs, since) || !write(chunk.bytes))
                return false;
        }
        for (qint64 sent = 0; !reply.repeat.isEmpty() && sent < reply.repeatLimit;
             sent += reply.repeat.size()) {
            if (!write(reply.repeat))
                return false;
        }
        if (!pause(reply.stallAfterChunksMs, since))
            return false;
        if (encode && !send(encode({}, true)))
            return false;
        sink.done();
        // A close-delimited body ends where the connection closes, which the server library
        // would otherwise keep open for a next request: failing here closes it.
        return !reply.closeDelimited;
    };
    if (reply.closeDelimited)
        response.set_content_provider(reply.contentType.toStdString(), provider);
    else
        response.set_chunked_content_provider(reply.contentType.toStdString(), provider);
}

TestBackend::TestBackend()
    : TestBackend(0)
{
}

TestBackend::TestBackend(int port)
    : m_state(std::make_shared<State>())
{
    State* state = m_state.get();
    state->server.new_task_queue = [] { return new httplib::ThreadPool(24); };
    // Connections stay open as a real backend keeps them: a server-side close racing a reused
    // connection makes the client resend an idempotent request, which tests would count twice.
    state->server.set_keep_alive_max_count(100000);
    state->server.set_keep_alive_timeout(5);
    // The server writes an answer's head and body separately: with Nagle's algorithm on, the
    // body of every answer on a reused connection would wait for the client's delayed ACK
    // (40 ms on Linux), which a real backend behind a proxy does not make anyone wait.
    state->server.set_tcp_nodelay(true);
    const auto dispatch = [state](const httplib::Request& request, httplib::Response& response) {
        state->handle(request, response);
    };
    state->server.Get(".*", dispatch);
    state->server.Post(".*", dispatch);
    state->server.Put(".*", dispatch);
    state->server.Patch(".*", dispatch);
    state->server.Delete(".*", dispatch);
    state->server.Options(".*", dispatch);
    if (port > 0)
        state->port = state->server.bind_to_port("127.0.0.1", port) ? port : -1;
    else
        state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        qFatal("the test backend could not bind to 127.0.0.1:%d", port);
    state->thread = std::thread([state] {
        state->server.listen_after_bind();
        state->finished = true;
    });
    // stop() does nothing until the accept loop runs, so a quick shutdown must wait for it.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestBackend::~TestBackend()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    m_state->server.stop();
    // A connection the client keeps open would hold its worker, and so this destructor, for the
    // whole keep-alive time: the backend goes away as a real one does, closing its connections.
    // Until the server has finished, a connection accepted just before the stop may still start.
    const int port = m_state->port;
    while (!m_state->finished) {
        shutDownConnections([port](int local, int) { return local == port; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_state->thread.joinable())
        m_state->thread.join();
}

namespace {

std::unique_ptr<TestBackend>& sharedBackend()
{
    static std::unique_ptr<TestBackend> backend;
    return backend;
}

} // namespace

TestBackend& TestBackend::shared()
{
    std::unique_ptr<TestBackend>& backend = sharedBackend();
    if (!backend)
        backend = std::make_unique<TestBackend>();
    return *backend;
}

void stopSharedBackend() { sharedBackend().reset(); }

int TestBackend::port() const { return m_state->port; }

namespace {

// Counts the loopback TCP sockets of the kernel's tables (IPv4 and IPv6) that `counts` accepts,
// given the socket's local and remote address fields and its state, each as the table spells it.
template <typename Counts> int countSockets(int port, Counts counts)
{
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int found = 0;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4)
                continue;
            found += counts(fields[1].endsWith(suffix), fields[2].endsWith(suffix), fields[3]);
        }
    }
    return found;
}

} // namespace

int TestBackend::unfinishedConnections() const
{
    // The kernel's table of TCP sockets lists both ends of every loopback connection, with the
    // ones still waiting to be accepted; a socket in an end state (a closing side that is done
    // sending, one gone) takes in nothing more.
    return countSockets(m_state->port, [](bool local, bool remote, const QByteArray& state) {
        // Established, opening (sent, received) or closed by the other side only.
        static const QList<QByteArray> open { "01", "02", "03", "08" };
        return (local || remote) && open.contains(state);
    });
}

int TestBackend::connectionsOpenAtClient() const
{
    // The client's end of a loopback connection is the socket whose remote port is this one.
    return countSockets(m_state->port, [](bool, bool remote, const QByteArray& state) {
        // Established, or still opening.
        static const QList<QByteArray> opened { "01", "02" };
        return remote && opened.contains(state);
    });
}

QUrl TestBackend::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_state->port));
}

void TestBackend::route(const QByteArray& method, const QByteArray& path, BackendReply reply)
{
    route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void TestBackend::route(const QByteArray& method, const QByteArray& path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->routes[{ method, path }] = std::move(handler);
}

void TestBackend::routePrefix(const QByteArray& method, const QByteArray& prefix, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->prefixRoutes[{ method, prefix }] = std::move(handler);
}

void TestBackend::requireBearer(const QByteArray& method, const QByteArray& path,
    const QByteArray& token, BackendReply reply, BackendReply unauthorized)
{
    const QByteArray expected = "Bearer " + token;
    route(method, path, [=](const RecordedRequest& request) {
        return request.header("Authorization") == expected ? reply : unauthorized;
    });
}

void TestBackend::hold(const QByteArray& method, const QByteArray& path, int count)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holds[{ method, path }].toHold += count;
}

int TestBackend::held(const QByteArray& method, const QByteArray& path) const
{
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->holds.find({ method, path });
    return found == m_state->holds.end() ? 0 : int(found->second.arrived - found->second.released);
}

int TestBackend::heldInAll(const QByteArray& method, const QByteArray& path) const
{
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->holds.find({ method, path });
    return found == m_state->holds.end() ? 0 : int(found->second.arrived);
}

void TestBackend::release(const QByteArray& method, const QByteArray& path, int count)
{
    {
        std::lock_guard lock(m_state->mutex);
        State::Hold& hold = m_state->holds[{ method, path }];
        hold.released = count < 0 ? hold.arrived : std::min(hold.arrived, hold.released + count);
    }
    m_state->wake.notify_all();
}

void TestBackend::reset()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->routes.clear();
        m_state->prefixRoutes.clear();
        m_state->holds.clear();
        m_state->log.clear();
        ++m_state->generation;
    }
    m_state->wake.notify_all();
}

QList<RecordedRequest> TestBackend::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->log;
}

QList<RecordedRequest> TestBackend::requests(const QByteArray& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

bool TestBackend::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMs);
}

} // namespace VorixTest
