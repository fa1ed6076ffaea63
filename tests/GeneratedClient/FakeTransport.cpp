/*
 * Records calls and plays back the scripted answers.
 */
#include "FakeTransport.h"

using namespace Vorix::OpenAPI;

FakeTransport::Answer FakeTransport::json(
    int status, const QByteArray& body, const QByteArray& contentType)
{
    Answer answer;
    answer.status = status;
    // An empty content type leaves the field out altogether.
    if (!contentType.isEmpty())
        answer.headerFields.set("Content-Type", contentType);
    answer.body = HttpBody::fromBytes(body);
    return answer;
}

QCoro::Task<TransportResponse> FakeTransport::send(HttpRequest request,
    std::optional<QByteArray> body, QUrl baseURL, QString operationId, Vorix::CancelToken cancel)
{
    // A call that is already cancelled throws here and is not recorded.
    cancel.throwIfCancelled();
    m_sent.append({ request, body, baseURL, operationId });
    // The call was just recorded, so sizes start at 1: with two answers, calls 1, 2 and 3 use
    // indexes 0, 1 and 1. The script must not be empty.
    const Answer answer = m_answers.at(std::min<qsizetype>(m_sent.size(), m_answers.size()) - 1);
    if (answer.failure)
        std::rethrow_exception(answer.failure);
    co_return TransportResponse { HttpResponse { answer.status, answer.headerFields },
        answer.body };
}

QCoro::Task<QByteArray> CountingBody::collect()
{
    ++reads;
    QByteArray bytes = m_bytes;
    co_return bytes;
}
