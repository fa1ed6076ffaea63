#include "Helpers/PerceptionHelper/DisplayStallWatch.h"

#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/HelperRun.h"

#include <poll.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <atomic>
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

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

struct DisplayStallWatch::State
{
    // When the server last answered (or the watch began), on nowMs()'s clock.
    std::atomic<qint64> answeredAtMs { 0 };
    std::atomic<bool> stopping { false };
    // The asking thread's connection is made, or failed.
    bool connectEnded = false;
    std::mutex mutex;
    std::condition_variable woken;
};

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
        state->answeredAtMs = nowMs();
        const int descriptor = xcb_get_file_descriptor(connection);
        while (!state->stopping && !xcb_connection_has_error(connection)) {
            const unsigned int sequence = xcb_get_input_focus(connection).sequence;
            xcb_flush(connection);
            void* reply = nullptr;
            while (!reply && !state->stopping && !xcb_connection_has_error(connection)) {
                pollfd ready { descriptor, POLLIN, 0 };
                ::poll(&ready, 1, 100);
                xcb_poll_for_reply(connection, sequence, &reply, nullptr);
            }
            std::free(reply);
            if (reply)
                state->answeredAtMs = nowMs();
            std::unique_lock lock(state->mutex);
            state->woken.wait_for(
                lock, std::chrono::milliseconds(100), [&] { return state->stopping.load(); });
        }
        xcb_disconnect(connection);
    }).detach();
    m_judge = std::thread([state = m_state, stallMs] {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            state->woken.wait_for(lock, std::chrono::milliseconds(50));
            if (state->stopping || nowMs() - state->answeredAtMs <= stallMs)
                continue;
            if (replyClaimed.exchange(true)) {
                // The run is writing its reply, which needs no server; once it is out, nothing
                // is left to wait for.
                if (replyOut)
                    ::_exit(0);
                continue;
            }
            const QByteArray reply
                = serializeReply(errorReply(HelperError::displayNotAnswering())) + '\n';
            std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
            std::fflush(stdout);
            ::_exit(0);
        }
    });
    // The process connects to the server only once this connection is made: connecting reads the
    // X authority through libXau, whose file-name lookup keeps one buffer for the whole process,
    // freed and made again by whichever thread asks; two threads connecting at once write into
    // each other's freed buffer. A server that never answers this connection is answered for by
    // the judge, as one that never answers the process's own.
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

void DisplayStallWatch::claimReply()
{
    if (!replyClaimed.exchange(true))
        return;
    // The watch is writing the reply and ends the process.
    for (;;)
        ::pause();
}

} // namespace Perception
