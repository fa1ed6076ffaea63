/*
 * Turns an answer's kind into its cap in bytes; json, for example, gives 32 * 1048576 = 33554432.
 */
#include "AnswerLimit.h"

namespace Vorix::AnswerLimit {

qint64 bytes(Kind kind)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    switch (kind) {
    case Kind::json:
        return 32 * mebibyte;
    case Kind::polledObject:
        return 2 * mebibyte;
    case Kind::page:
        return 64 * mebibyte;
    case Kind::image:
        return 48 * mebibyte;
    case Kind::eventLine:
        return 16 * mebibyte;
    case Kind::eventQueue:
        return 64 * mebibyte;
    }
    // Reached only by a value outside the enumerators.
    return 32 * mebibyte;
}

} // namespace Vorix::AnswerLimit
