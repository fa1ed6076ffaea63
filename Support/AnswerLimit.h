#pragma once

#include <QtGlobal>

// How much of an answer from the backend the client reads before it gives up on it. Each cap is
// far above any real answer of its kind and far below what would strain the machine: a hostile or
// broken backend can then cost a bounded amount of memory, never all of it.
namespace Vorix::AnswerLimit {

enum class Kind {
    // A JSON answer of an ordinary call.
    json,
    // The one object a call repeated in the background answers with (the side panel's refresh,
    // a poll): none needs more than a few hundred kilobytes, and each answer costs the window the
    // end of its parsed document, again at every repetition.
    polledObject,
    // One page of a list (sessions, messages), which may carry images inline.
    page,
    // One image kept as a data URL.
    image,
    // One line of an event stream.
    eventLine,
    // The bytes of an event stream received but not yet handled.
    eventQueue,
};

qint64 bytes(Kind kind);

} // namespace Vorix::AnswerLimit
