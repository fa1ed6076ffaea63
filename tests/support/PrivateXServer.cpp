#include "PrivateXServer.h"

#include "PrivateSessionBus.h"

#include <QElapsedTimer>

#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace VorixTest {

namespace {

// The descriptor the server writes its display number to once it listens.
constexpr int displayDescriptor = 3;

} // namespace

PrivateXServer::~PrivateXServer() { stop(); }

bool PrivateXServer::start(QSize size, QString* failure)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("no pipe for the X server's display number");
        return false;
    }
    const int readEnd = pipe[0];
    const int writeEnd = pipe[1];
    // The server keeps the writing end, as the descriptor it is told of, and nothing else of
    // this process's.
    m_server.setChildProcessModifier([writeEnd] {
        if (writeEnd == displayDescriptor)
            ::fcntl(writeEnd, F_SETFD, 0);
        else
            ::dup2(writeEnd, displayDescriptor);
    });
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // -noreset: without it the server resets whenever its last client leaves, and a client that
    // connects during the reset fails to start; tests start and end clients all the time.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QString::number(displayDescriptor),
            QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset") });
    ::close(writeEnd);
    QByteArray number;
    if (m_server.waitForStarted(childBoundMs)) {
        QElapsedTimer clock;
        clock.start();
        // The server writes the number and a line feed once it takes connections.
        while (!number.endsWith('\n') && clock.elapsed() < childBoundMs
            && m_server.state() == QProcess::Running) {
            pollfd ready { readEnd, POLLIN, 0 };
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            number.append(buffer, qsizetype(count));
        }
    }
    ::close(readEnd);
    if (!number.endsWith('\n')) {
        *failure = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        stop();
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

void PrivateXServer::killKeepingDisplay()
{
    if (m_server.processId() <= 0)
        return;
    ::kill(pid_t(m_server.processId()), SIGKILL);
    m_server.waitForFinished(-1);
    // The server's abstract socket name: a server that cannot bind it takes the number for in
    // use, and a client reaching it finds nothing listening there, as at a crashed server.
    const QByteArray name = "/tmp/.X11-unix/X" + m_display.mid(1).toLatin1();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const int held = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (held < 0)
        return;
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(held, reinterpret_cast<const sockaddr*>(&address), size) == 0)
        m_heldName = held;
    else
        ::close(held);
}

void PrivateXServer::stop()
{
    stopChild(m_server);
    if (m_heldName >= 0)
        ::close(m_heldName);
    m_heldName = -1;
}

} // namespace VorixTest
