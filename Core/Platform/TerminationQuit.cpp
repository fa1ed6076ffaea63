#include "TerminationQuit.h"

#include "ApplicationQuit.h"

#include "Support/ProcessEnd.h"

#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// The pipe between the handler and the watcher: [0] is read, [1] written.
int terminationPipe[2] = { -1, -1 };

// Every way the desktop asks the application to end.
constexpr int endingSignals[] = { SIGTERM, SIGHUP, SIGINT };

void setAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : endingSignals)
        ::sigaction(signal, &action, nullptr);
}

void onTerminationSignal(int)
{
    // Only what is safe in a signal handler: one write, errno kept.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

void drainSignalBytes(int fd)
{
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) { }
}

// Waits until `fd` can be read, or `timeout` (-1: no bound) has passed; whether it can.
bool readableWithin(int fd, int timeout)
{
    pollfd watched { fd, POLLIN, 0 };
    for (;;) {
        const int ready = ::poll(&watched, 1, timeout);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

// The thread that reads the signals' pipe, and the pipe that tells it to stop.
class TerminationQuit::Watcher
{
public:
    explicit Watcher(TerminationQuit* owner)
    {
        if (::pipe2(m_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_thread = std::thread([this, owner] { watch(owner); });
    }
    ~Watcher()
    {
        if (m_thread.joinable()) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_stopPipe[1], &byte, 1);
            m_thread.join();
        }
        for (const int fd : m_stopPipe)
            if (fd >= 0)
                ::close(fd);
    }
    bool isRunning() const { return m_thread.joinable(); }

private:
    void watch(TerminationQuit* owner)
    {
        pollfd watched[] = { { m_stopPipe[0], POLLIN, 0 }, { terminationPipe[0], POLLIN, 0 } };
        for (;;) {
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[0].revents)
                return;
            if (watched[1].revents)
                break;
        }
        drainSignalBytes(terminationPipe[0]);
        // The orderly quit runs on the GUI thread, whenever it comes back to its event loop.
        QMetaObject::invokeMethod(owner, &TerminationQuit::quitInOrder, Qt::QueuedConnection);
        const auto deadline = std::chrono::steady_clock::now() + orderlyBound;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            if (readableWithin(m_stopPipe[0], int(left.count())))
                return;
        }
        // The GUI thread has not finished the quit: a long step holds it, or the quit itself.
        Vorix::ProcessEnd::endNow(0, flushBound);
    }

    int m_stopPipe[2] = { -1, -1 };
    std::thread m_thread;
};

TerminationQuit::TerminationQuit(QObject* parent)
    : QObject(parent)
{
    if (terminationPipe[0] >= 0 || ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_watcher = std::make_unique<Watcher>(this);
    if (!m_watcher->isRunning()) {
        m_watcher.reset();
        ::close(terminationPipe[0]);
        ::close(terminationPipe[1]);
        terminationPipe[0] = terminationPipe[1] = -1;
        return;
    }
    setAction(onTerminationSignal);
}

TerminationQuit::~TerminationQuit()
{
    if (!m_watcher)
        return;
    setAction(SIG_DFL);
    m_watcher.reset();
    ::close(terminationPipe[0]);
    ::close(terminationPipe[1]);
    terminationPipe[0] = terminationPipe[1] = -1;
}

void TerminationQuit::quitInOrder()
{
    Q_EMIT terminationRequested();
    ApplicationQuit::now();
}
