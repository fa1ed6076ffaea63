#pragma once

#include "API/Generated/ClientTransport.h"

#include <QList>

#include <functional>

// A transport that records every request and answers from a script, one answer per call (the last
// one repeats). An answer can also be an exception, thrown in place of a response.
class FakeTransport : public Vorix::OpenAPI::ClientTransport
{
public:
    struct Sent
    {
        Vorix::OpenAPI::HttpRequest request;
        std::optional<QByteArray> body;
        QUrl baseURL;
        QString operationId;
    };

    struct Answer
    {
        int status = 200;
        Vorix::OpenAPI::HttpFields headerFields;
        std::shared_ptr<Vorix::OpenAPI::HttpBody> body;
        std::exception_ptr failure;
    };

    static Answer json(
        int status, const QByteArray& body, const QByteArray& contentType = "application/json");

    void setAnswers(QList<Answer> answers) { m_answers = std::move(answers); }
    const QList<Sent>& sent() const { return m_sent; }

    QCoro::Task<Vorix::OpenAPI::TransportResponse> send(Vorix::OpenAPI::HttpRequest request,
        std::optional<QByteArray> body, QUrl baseURL, QString operationId,
        Vorix::CancelToken cancel) override;

private:
    QList<Answer> m_answers;
    QList<Sent> m_sent;
};

// A body that counts how often it was read.
class CountingBody : public Vorix::OpenAPI::HttpBody
{
public:
    explicit CountingBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    QCoro::Task<QByteArray> collect() override;
    int reads = 0;

private:
    QByteArray m_bytes;
};
