#pragma once

#include <QtGlobal>

#include <memory>

namespace VorixTest {

// The highest private resident memory of the process (RssAnon: heap, stacks; not the code and
// files mapped, which the machine may reclaim and read back in beside the test) while it lives,
// read every millisecond on a thread of its own. The kernel's own peak (VmHWM) is not used: it is
// kept from a per-processor estimate of the resident memory that can be megabytes off when several
// threads allocate and free, so a growth measured from a reset of it could come out too low, even
// below zero. Made once the background pool's work has ended and the allocator has given back
// the memory freed before, so what earlier work let go of is not reused unseen.
class ResidentPeak
{
public:
    ResidentPeak();
    ~ResidentPeak();
    ResidentPeak(const ResidentPeak&) = delete;
    ResidentPeak& operator=(const ResidentPeak&) = delete;

    // How far the resident memory rose above what it was when made, at its highest so far, in
    // bytes. Stops the reading.
    qint64 growth();

private:
    struct Sampler;
    std::unique_ptr<Sampler> d;
};

} // namespace VorixTest
