#pragma once

#include <QtGlobal>

namespace VorixTest {

// The process's peak resident memory, in bytes, since the last reset (0 where /proc says nothing).
qint64 peakResident();
// Starts counting the peak anew; returns what is resident now.
qint64 resetPeakResident();

} // namespace VorixTest
