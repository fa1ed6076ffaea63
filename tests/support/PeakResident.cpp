#include "support/PeakResident.h"

#include "bench/support/ResidentMemory.h"

#include <QFile>

namespace VorixTest {

qint64 peakResident()
{
    return qint64(residentMegabytes("VmHWM") * 1024 * 1024);
}

qint64 resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return peakResident();
}

} // namespace VorixTest
