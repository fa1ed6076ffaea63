#pragma once

#include <QByteArray>
#include <QDateTime>

namespace VorixTest {

// A session list answer of `count` active topic sessions ("s-0", "s-1"...), each a minute less
// recently active than the one before it, the first at `newest`; "has_more" is true. Written
// directly, so a hundred thousand rows take a moment, not seconds. The tests and the benchmarks
// share it.
QByteArray sessionListAnswer(int count, const QDateTime& newest);

} // namespace VorixTest
