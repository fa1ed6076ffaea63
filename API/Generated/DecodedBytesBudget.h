#pragma once

#include <QtGlobal>

#include <functional>

namespace Vorix {

// The decoded bytes of coded answers held at once, across the process. A few kilobytes of a
// compressed answer can stand for its whole cap, so answers decoding side by side could each
// fill theirs; this bounds them together. An answer asks for a grant before it decodes a slice,
// holds what it decoded until it ends, and gives all back then.
//
// Invariant: the bytes granted to all answers other than the oldest holder stay within `total`;
// the oldest holder is never refused, so it always reaches its end (or its own cap) and gives its
// bytes back, and no set of answers can wait on each other for ever. Thread-safe; a refused
// answer is woken through the callback it registered, once bytes come back.
namespace DecodedBytesBudget {

inline constexpr qint64 total = 64 * 1024 * 1024;

using Holder = const void*;

// Grants up to `wanted` bytes to `holder` (fewer when the budget has less room), or none: then
// `wake` is called, on any thread, once bytes are given back.
qint64 grant(Holder holder, qint64 wanted, std::function<void()> wake);
// Gives back `bytes` of what `holder` was granted and did not use.
void giveBack(Holder holder, qint64 bytes);
// Gives back all `holder` holds; it holds nothing afterwards.
void release(Holder holder);
// What all holders hold now (for tests).
qint64 held();
// Whether the oldest holder waits for a grant: then no answer can end and give bytes back, and
// all wait on each other (for tests: never true while the invariant holds).
bool oldestWaits();

} // namespace DecodedBytesBudget

} // namespace Vorix
