#include "TerminationQuit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe between the handler and the event loop: [0] is read, [1] written.
int terminationPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    // Only what is safe in a signal handler: one write, errno kept.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationQuit::TerminationQuit(QObject* parent)
    : QObject(parent)
{
    if (terminationPipe[0] >= 0 || ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) { }
        Q_EMIT terminationRequested();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminationQuit::~TerminationQuit()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(terminationPipe[0]);
    ::close(terminationPipe[1]);
    terminationPipe[0] = terminationPipe[1] = -1;
}
