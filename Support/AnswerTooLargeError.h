#pragma once

#include "Support/VorixError.h"

namespace Vorix {

// The backend sent more than the client reads of an answer of that kind (see AnswerLimit): the
// transfer was stopped as the bytes arrived and nothing of it was used.
class AnswerTooLargeError : public VorixError
{
public:
    AnswerTooLargeError();
};

} // namespace Vorix
