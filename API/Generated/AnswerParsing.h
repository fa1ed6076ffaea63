#pragma once

#include "Support/CancelToken.h"

#include <QCoroTask>

#include <functional>

namespace Vorix {

// What a parsed JSON document is counted at per byte of its text, before it is parsed: a few
// bytes, most for objects of many short members.
inline constexpr qint64 parsedBytesPerByte = 4;

// Runs `work`, the parsing of a JSON answer of `size` bytes with whatever is read from the parsed
// document before it is let go, on the background pool, once the budget of decoded bytes
// (DecodedBytesBudget) has granted the document's size; the grant is held until the work has
// ended. Large answers parsed side by side, plain or coded, so take turns instead of each holding
// its document at once. What the work throws is rethrown; a cancel ends the wait with
// CancelledError.
QCoro::Task<void> parseInBackground(qsizetype size, std::function<void()> work, CancelToken cancel);

// As parseInBackground for an answer past inlineDecodeLimit; a smaller one is parsed at once on
// the calling thread, where sending it to the pool and back would cost more than reading it.
QCoro::Task<void> parseAnswer(qsizetype size, std::function<void()> work, CancelToken cancel);

} // namespace Vorix
