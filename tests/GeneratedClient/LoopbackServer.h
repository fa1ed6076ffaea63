#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 for transport tests: it records each raw request and
// answers with scripted raw bytes. An answer that is marked open keeps the connection open
// after writing (a stream that never ends).
class LoopbackServer : public QObject
{
public:
    struct Answer
    {
        QByteArray bytes;
        bool keepOpen = false;
    };

    LoopbackServer();

    QByteArray baseURL() const;
    void setAnswers(QList<Answer> answers) { m_answers = std::move(answers); }
    // Raw requests received, head and body.
    const QList<QByteArray>& requests() const { return m_requests; }

    static Answer response(int status, const QByteArray& contentType, const QByteArray& body,
        const QByteArray& extraHeaders = {});

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QList<Answer> m_answers;
    QList<QByteArray> m_requests;
};
