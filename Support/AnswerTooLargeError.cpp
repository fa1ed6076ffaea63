/*
 * Gives the error its one fixed message through the VorixError base.
 */
#include "AnswerTooLargeError.h"

namespace Vorix {

AnswerTooLargeError::AnswerTooLargeError()
    : VorixError(QStringLiteral("the service sent an answer too large to read"))
{
}

} // namespace Vorix
