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
        // Not quit(): that asks every window to close first and gives up when one refuses (a
        // sheet waiting for its own answer). exit() ends every event loop, nested ones too;
        // the quit-time saves run on aboutToQuit as the main loop returns.
        QCoreApplication::exit(0);
    });
    setAction(onTerminationSignal);
}

TerminationQuit::~TerminationQuit()
{
    if (!m_notifier)
        return;
    setAction(SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(terminationPipe[0]);
    ::close(terminationPipe[1]);
    terminationPipe[0] = terminationPipe[1] = -1;
}
