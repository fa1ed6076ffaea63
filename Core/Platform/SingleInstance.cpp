#include "SingleInstance.h"

#include "Support/Logging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
// A running instance that holds the lock but does not listen yet is still starting: it is asked
// again for up to this many tries, a tenth of a second apart.
constexpr int kAttempts = 50;
constexpr int kWaitMs = 2000;
// A request is one short line. A peer that sends more than this without ending its line is not a
// launch of this client: it is cut off, and what it sent is let go.
constexpr qint64 kLongestLine = 1024;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : std::move(folder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const { return m_folder + QStringLiteral("/vorix.socket"); }

bool SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/vorix.lock"));
    // A lock whose process is gone is taken over at once; one held by a running instance never
    // goes stale, however long it has run.
    m_lock->setStaleLockTime(0);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (m_lock->tryLock(0)) {
            listen();
            return true;
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(kWaitMs)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(kWaitMs);
            // The answer says the running instance has taken the request.
            socket.waitForReadyRead(kWaitMs);
            return false;
        }
        QThread::msleep(100);
    }
    qCWarning(lcCore).noquote() << QStringLiteral(
        "Another instance holds %1 but does not answer; not starting a second one")
                                       .arg(m_folder + QStringLiteral("/vorix.lock"));
    return false;
}

void SingleInstance::listen()
{
    // Only the lock holder gets here: a socket file left by an instance that crashed is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qCWarning(lcCore).noquote()
            << QStringLiteral("Cannot listen on %1: %2").arg(socketPath(), m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Holds at most one line more than is read: the rest waits in the system's buffer.
            socket->setReadBufferSize(kLongestLine);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() >= kLongestLine) {
                        socket->abort();
                        socket->deleteLater();
                    }
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == kActivate) {
                    Q_EMIT activationRequested();
                    socket->write(kAnswer);
                }
                socket->disconnectFromServer();
            });
        }
    });
}
