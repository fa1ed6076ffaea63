#include "Helpers/PerceptionHelper/DisplayStallWatch.h"

#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/HelperRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Perception {

namespace {

using Clock = std::chrono::steady_clock;

// Whoever takes it writes the process's one reply line.
std::atomic<bool> replyClaimed { false };
// The run wrote its reply whole.
std::atomic<bool> replyOut { false };
// The watch's connection to the server ended: the server went away. A copy of that connection's
// descriptor, kept open for the life of the process, tells the same to a fault's handler that
// comes before the watch has noticed.
std::atomic<bool> serverGone { false };
std::atomic<int> watchedServer { -1 };
// The two answers of a process that ends before its run answered, made before it can.
struct LastAnswer
{
    const char* bytes = nullptr;
    size_t size = 0;
};
LastAnswer goneAnswer;
LastAnswer endedEarlyAnswer;

// The pause between one answered round trip and the next question of a connection.
constexpr qint64 stallWatchPauseMs = 100;
// Round trips the connection exempt from grabs had answered, each asked after the other
// connection's question, while that question still waited: a server that is only slow answers the
// older question first, so only a client the server ignores (another holds a grab of it) waits
// while the server answers two later questions of another, asked a pause apart.
constexpr int answersThatShowAGrab = 2;
// How recent the last of them must be for the server to be held still when the watch answers: a
// grab seen earlier in the wait (a window manager holds the server for a moment as it takes up a
// window) says nothing of a server that then answered no one.
constexpr qint64 grabSeenWithinMs = 1000;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// The round trips of one connection: the question waiting for its answer, when it was asked, and
// when the next is due.
struct StallWatchRoundTrips
{
    xcb_connection_t* connection = nullptr;
    bool waiting = false;
    unsigned int question = 0;
    qint64 askedAtMs = 0;
    qint64 nextAtMs = 0;

    void askWhenDue(qint64 now)
    {
        if (waiting || now < nextAtMs)
            return;
        question = xcb_get_input_focus(connection).sequence;
        waiting = true;
        xcb_flush(connection);
        askedAtMs = now;
    }

    // Whether the question waiting was answered now.
    bool answered(qint64 now)
    {
        if (!waiting)
            return false;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        const int done = xcb_poll_for_reply(connection, question, &reply, &error);
        std::free(reply);
        std::free(error);
        if (!done)
            return false;
        waiting = false;
        nextAtMs = now + stallWatchPauseMs;
        return true;
    }

    // How long poll() may wait before this connection's next question is due.
    int idleMs(qint64 now) const
    {
        return waiting ? int(stallWatchPauseMs) : int(std::clamp<qint64>(nextAtMs - now, 0, 100));
    }
};

// Makes the connection's requests from now on exempt from grabs of the server: XTEST's
// GrabControl with `impervious` set, given the extension's major opcode. Written out whole, as
// the library's own way would first ask the server for the extension and wait for it.
void exemptFromServerGrabs(xcb_connection_t* connection, quint8 majorOpcode)
{
    constexpr quint8 grabControl = 3;
    struct
    {
        quint8 major;
        quint8 minor;
        quint16 length; // in four-byte units
        quint8 impervious;
        quint8 pad[3];
    } request { majorOpcode, grabControl, 2, 1, {} };
    static_assert(sizeof request == 8);
    // The library writes into the two parts before the first it is given.
    iovec parts[3] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol {};
    protocol.count = 1;
    protocol.isvoid = 1;
    xcb_send_request(connection, XCB_REQUEST_RAW, parts + 2, &protocol);
    xcb_flush(connection);
}

// Whether the server went away: the watch saw its connection end, or the copy of that
// connection's descriptor shows the server's end closed. Safe in a signal handler.
bool serverGoneNow()
{
    if (serverGone)
        return true;
    const int descriptor = watchedServer;
    if (descriptor < 0)
        return false;
    // The server's end closed, also while what it sent last still waits to be read.
    pollfd closed { descriptor, POLLRDHUP, 0 };
    return ::poll(&closed, 1, 0) > 0 && (closed.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Writes the process's one reply unless the run or the watch has claimed it, and ends the
// process with status 0 once the reply is out. Safe in a signal handler.
[[noreturn]] void answerAndEnd()
{
    if (!replyClaimed.exchange(true)) {
        const LastAnswer& answer = serverGoneNow() ? goneAnswer : endedEarlyAnswer;
        for (size_t written = 0; written < answer.size;) {
            const ssize_t count
                = ::write(STDOUT_FILENO, answer.bytes + written, answer.size - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            written += size_t(count);
        }
        replyOut = true;
    } else {
        // The run or the watch is writing the reply: it is let finish, for a bounded time.
        for (int waited = 0; waited < 300 && !replyOut; ++waited) {
            const timespec pause { 0, 10'000'000 };
            ::nanosleep(&pause, nullptr);
        }
    }
    ::_exit(0);
}

void answerOnFault(int) { answerAndEnd(); }
void answerOnExit() { answerAndEnd(); }

LastAnswer madeOnce(const HelperError& error)
{
    // Kept for the life of the process: a fault's handler may read it at any moment.
    const auto* reply = new QByteArray(serializeReply(errorReply(error)) + '\n');
    return { reply->constData(), size_t(reply->size()) };
}

} // namespace

struct DisplayStallWatch::State
{
    // When the server last answered (or the watch began), on nowMs()'s clock.
    std::atomic<qint64> answeredAtMs { 0 };
    // When another client was last seen to hold the server while the question waiting now
    // waited, on nowMs()'s clock; 0 when it was not.
    std::atomic<qint64> seenHeldAtMs { 0 };
    std::atomic<bool> stopping { false };
    // The asking thread's connections are made, or failed.
    bool connectEnded = false;
    std::mutex mutex;
    std::condition_variable woken;

    // Asks the server over the watch's connections until stopped or the server is gone.
    void ask(xcb_connection_t* connection, xcb_connection_t* exempt);
};

void DisplayStallWatch::State::ask(xcb_connection_t* connection, xcb_connection_t* exempt)
{
    StallWatchRoundTrips asked { connection };
    StallWatchRoundTrips seeing { exempt };
    // The exempt connection asks the server for XTEST first; without it no grab can be seen.
    bool extensionAsked = exempt != nullptr;
    const unsigned int extension = exempt ? xcb_query_extension(exempt, 5, "XTEST").sequence : 0;
    if (exempt)
        xcb_flush(exempt);
    bool exemptReady = false;
    int answersPastTheQuestion = 0;
    answeredAtMs = nowMs();
    while (!stopping && !xcb_connection_has_error(connection)) {
        qint64 now = nowMs();
        asked.askWhenDue(now);
        if (exemptReady)
            seeing.askWhenDue(now);
        pollfd ready[2] = { { xcb_get_file_descriptor(connection), POLLIN, 0 } };
        nfds_t watched = 1;
        int waitMs = asked.idleMs(now);
        if (seeing.connection) {
            ready[watched++] = { xcb_get_file_descriptor(seeing.connection), POLLIN, 0 };
            waitMs = std::min(waitMs, exemptReady ? seeing.idleMs(now) : int(stallWatchPauseMs));
        }
        ::poll(ready, watched, waitMs);
        now = nowMs();
        // The first connection's answer is taken first: a question of the other counts as
        // answered past it only when it still waits after that.
        if (asked.answered(now)) {
            answeredAtMs = now;
            answersPastTheQuestion = 0;
            seenHeldAtMs = 0;
        }
        if (!seeing.connection)
            continue;
        if (extensionAsked) {
            void* reply = nullptr;
            if (xcb_poll_for_reply(seeing.connection, extension, &reply, nullptr)) {
                extensionAsked = false;
                const auto* xtest = static_cast<const xcb_query_extension_reply_t*>(reply);
                if (xtest && xtest->present) {
                    exemptFromServerGrabs(seeing.connection, xtest->major_opcode);
                    exemptReady = true;
                }
                std::free(reply);
            }
        } else if (exemptReady) {
            const qint64 seeingAskedAtMs = seeing.askedAtMs;
            if (seeing.answered(now) && asked.waiting && seeingAskedAtMs >= asked.askedAtMs
                && ++answersPastTheQuestion >= answersThatShowAGrab)
                seenHeldAtMs = now;
        }
        if (xcb_connection_has_error(seeing.connection) || (!extensionAsked && !exemptReady)) {
            xcb_disconnect(seeing.connection);
            seeing.connection = nullptr;
        }
    }
    if (!stopping && xcb_connection_has_error(connection))
        serverGone = true;
    if (seeing.connection)
        xcb_disconnect(seeing.connection);
    xcb_disconnect(connection);
}

DisplayStallWatch::DisplayStallWatch(qint64 stallMs)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    m_state = std::make_shared<State>();
    m_state->answeredAtMs = nowMs();
    // The asking thread may wait for ever inside a connection or request the server never
    // answers: it is let go, and ends with the process.
    std::thread([state = m_state] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        xcb_connection_t* exempt = nullptr;
        if (connection && !xcb_connection_has_error(connection)) {
            exempt = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(exempt)) {
                xcb_disconnect(exempt);
                exempt = nullptr;
            }
        }
        if (connection && !xcb_connection_has_error(connection))
            watchedServer = ::fcntl(xcb_get_file_descriptor(connection), F_DUPFD_CLOEXEC, 3);
        {
            std::lock_guard lock(state->mutex);
            state->connectEnded = true;
        }
        state->woken.notify_all();
        if (!connection || xcb_connection_has_error(connection)) {
            // No server to wait on: nothing will hang on it either.
            state->stopping = true;
            state->woken.notify_all();
            if (connection)
                xcb_disconnect(connection);
            return;
        }
        state->ask(connection, exempt);
    }).detach();
    m_judge = std::thread([state = m_state, stallMs] {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            state->woken.wait_for(lock, std::chrono::milliseconds(50));
            const qint64 now = nowMs();
            if (state->stopping || now - state->answeredAtMs <= stallMs)
                continue;
            if (replyClaimed.exchange(true)) {
                // The run is writing its reply, which needs no server; once it is out, nothing
                // is left to wait for.
                if (replyOut)
                    ::_exit(0);
                continue;
            }
            const qint64 seenHeldAtMs = state->seenHeldAtMs;
            const HelperError error = serverGone ? HelperError::displayGone()
                : seenHeldAtMs != 0 && now - seenHeldAtMs <= grabSeenWithinMs
                ? HelperError::displayHeld()
                : HelperError::displayNotAnswering();
            const QByteArray reply = serializeReply(errorReply(error)) + '\n';
            std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
            std::fflush(stdout);
            ::_exit(0);
        }
    });
    // The process connects to the server only once these connections are made: connecting reads
    // the X authority through libXau, whose file-name lookup keeps one buffer for the whole
    // process, freed and made again by whichever thread asks; two threads connecting at once
    // write into each other's freed buffer. A server that never answers a connection is answered
    // for by the judge, as one that never answers the process's own.
    std::unique_lock lock(m_state->mutex);
    m_state->woken.wait(lock, [this] { return m_state->connectEnded; });
}

DisplayStallWatch::~DisplayStallWatch()
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->woken.notify_all();
    m_judge.join();
}

void DisplayStallWatch::replyWritten() { replyOut = true; }

bool DisplayStallWatch::serverWentAway() { return serverGoneNow(); }

void DisplayStallWatch::answerHoweverTheProcessEnds()
{
    goneAnswer = madeOnce(HelperError::displayGone());
    endedEarlyAnswer = madeOnce(HelperError::helperEndedEarly());
    // A write to a server that went away fails instead of ending the process without a word;
    // the library that made it then ends the process through exit() or a fault, answered below.
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction fault {};
    fault.sa_handler = answerOnFault;
    sigemptyset(&fault.sa_mask);
    for (const int number : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP })
        ::sigaction(number, &fault, nullptr);
    // Also the run's own end: main() returning after the reply ends the process here with 0,
    // however a library's leftovers fare against a server that is gone.
    std::atexit(answerOnExit);
}

void DisplayStallWatch::claimReply()
{
    if (!replyClaimed.exchange(true))
        return;
    // The watch is writing the reply and ends the process.
    for (;;)
        ::pause();
}

} // namespace Perception
