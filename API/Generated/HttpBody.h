#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <memory>

namespace Vorix::OpenAPI {

// A response body that has not been read yet. Reading is deferred so that an answer nobody
// decodes (an undocumented status, a stream under the wrong content type) is never waited for;
// dropping the last reference to a body that is still arriving stops the transfer.
class HttpBody
{
public:
    virtual ~HttpBody();

    // Waits for the whole body and returns it. Throws the transport's error when the transfer
    // fails part-way.
    virtual QCoro::Task<QByteArray> collect() = 0;

    // A body already in memory (tests, fake transports).
    static std::shared_ptr<HttpBody> fromBytes(QByteArray bytes);
};

} // namespace Vorix::OpenAPI
