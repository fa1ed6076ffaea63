#pragma once

#include "Support/VorixError.h"

namespace Vorix {

// A request written whole whose answer never came whole: the connection closed, the time-out or
// the deadline passed, or the answer was cut short. Unlike a request that never left, the backend
// may have acted on it, so it must not be sent again as if it had not.
class NoAnswerError : public NetworkError
{
public:
    using NetworkError::NetworkError;
};

} // namespace Vorix
