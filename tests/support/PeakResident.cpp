#include "PeakResident.h"

#include "bench/support/ResidentMemory.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace VorixTest {

struct ResidentPeak::Sampler
{
    Sampler()
        : before(residentMegabytes())
        , peak(before)
        , thread([this] {
            while (!stopping.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }

    void sample()
    {
        const double now = residentMegabytes();
        double high = peak.load();
        while (now > high && !peak.compare_exchange_weak(high, now)) { }
    }

    void stop()
    {
        if (thread.joinable()) {
            stopping = true;
            thread.join();
            sample();
        }
    }

    const double before;
    std::atomic<double> peak;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

ResidentPeak::ResidentPeak()
    : d(std::make_unique<Sampler>())
{
}

ResidentPeak::~ResidentPeak() { d->stop(); }

qint64 ResidentPeak::growth()
{
    d->stop();
    return qint64((d->peak.load() - d->before) * 1024 * 1024);
}

} // namespace VorixTest
