/*
 * Accepts connections on a loopback port and gathers each socket's bytes until a whole request is
 * there, which it records. The scripted answer at the same position goes back, and the last one
 * repeats when the script is shorter. Unfinished bytes wait in a property on the socket.
 */
#include "LoopbackServer.h"

#include <QTcpSocket>

LoopbackServer::LoopbackServer()
{
    // Port 0 lets the system choose a free port, which baseURL() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // Answers go out at once, as from the test backend, never held for a delayed ACK.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QByteArray LoopbackServer::baseURL() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort());
}

LoopbackServer::Answer LoopbackServer::response(int status, const QByteArray& contentType,
    const QByteArray& body, const QByteArray& extraHeaders)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!contentType.isEmpty())
        bytes += "Content-Type: " + contentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n"
        + body;
    return { bytes, false };
}

void LoopbackServer::serve(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    qsizetype length = 0;
    // Without a Content-Length line the length stays 0 and the request ends at the blank line.
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < end + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", buffer.mid(end + 4 + length));
    m_requests.append(buffer.left(end + 4 + length));
    // The request is already counted here, so the index is at least 0: with two answers, requests
    // 1, 2 and 3 get indexes 0, 1 and 1.
    const Answer answer = m_answers.isEmpty()
        ? response(500, "text/plain", "no answer scripted")
        : m_answers.at(std::min<qsizetype>(m_requests.size(), m_answers.size()) - 1);
    socket->write(answer.bytes);
    socket->flush();
}
