#pragma once

#include "Support/VorixError.h"

namespace Vorix {

// A request written whole whose answer never came whole: the connection closed, the time-out or
// the deadline passed, the answer was cut short, or an interim head stood in its place. Unlike a
// request that never left, the backend may have acted on it, so it must not be sent again as if
// it had not. A read's loss changes nothing on the backend: only a write's asks the user to check
// what took effect.
class NoAnswerError : public NetworkError
{
public:
    enum class Request { write, read };

    NoAnswerError(Code code, QString description, Request request = Request::write)
        : NetworkError(code, std::move(description))
        , m_request(request)
    {
    }

    bool isWrite() const { return m_request == Request::write; }
    // A write that may have taken effect is always told, whatever the connection's fate reads
    // as: a change the user made must not look as if nothing happened (nor as if it failed
    // before leaving). A lost read is as quiet as any lost connection.
    bool shouldSurfaceToUser() const override
    {
        return isWrite() || NetworkError::shouldSurfaceToUser();
    }

private:
    Request m_request;
};

} // namespace Vorix
