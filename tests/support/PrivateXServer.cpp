#include "PrivateXServer.h"

#include "PrivateSessionBus.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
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

void PrivateXServer::stop() { stopChild(m_server); }

} // namespace VorixTest
