#include "PeakResident.h"

#include "bench/support/ResidentMemory.h"

#include "Support/BackgroundWork.h"

#include <QThreadPool>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace VorixTest {

namespace {

// The private memory only (heap, thread stacks): what the code under test allocates. The
// resident code and mapped files come and go with what the machine reclaims beside the test, so
// on a loaded machine they would add megabytes the test never asked for.
double privateResidentMegabytes() { return residentMegabytes("RssAnon"); }

// What is resident once earlier work has given its memory back: what the background pool still
// frees (the answers a call stopped are given back there), then what the allocator kept of the
// memory freed before. Memory freed while a measure runs is reused unseen, so the growth would
// come out too low.
double releasedFirst()
{
    Vorix::backgroundPool()->waitForDone();
    malloc_trim(0);
    return privateResidentMegabytes();
}

} // namespace

struct ResidentPeak::Sampler
{
    Sampler()
        : before(releasedFirst())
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
        const double now = privateResidentMegabytes();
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
