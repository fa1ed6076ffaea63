#include "HttpBody.h"

namespace Vorix::OpenAPI {

namespace {

class BytesBody : public HttpBody
{
public:
    explicit BytesBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    QCoro::Task<QByteArray> collect() override
    {
        // QCoro 0.8 moves from an lvalue given to co_return: hand it a copy, never the member.
        QByteArray bytes = m_bytes;
        co_return bytes;
    }

private:
    QByteArray m_bytes;
};

} // namespace

HttpBody::~HttpBody() = default;

std::shared_ptr<HttpBody> HttpBody::fromBytes(QByteArray bytes)
{
    return std::make_shared<BytesBody>(std::move(bytes));
}

} // namespace Vorix::OpenAPI
