#pragma once

#include <cstddef>
#include <memory>

class StartupThread;

// Start-up writes a few megabytes of new memory: the window's backing store, the widgets, the
// fonts, the first answers. Each page is mapped in by a page fault on the main thread the first
// time it is written, and in a virtual machine those faults are a good part of the time to the
// first frames. This sets that much heap aside at once and has a thread of its own map its pages
// in, and read each once, while Qt starts. Neither writes anything, so the main thread may use the
// memory meanwhile.
//
// Blocks of up to 16 MiB then come from the heap rather than from mappings of their own (glibc's
// own threshold grows that far once such a block is freed), so the backing store lands in the
// memory set aside as well, and every thread shares the one heap, so the other start-up threads'
// memory comes from it too. Start it first thing in main(), before any other thread.
class StartupHeapReserve
{
public:
    static constexpr std::size_t kReservedBytes = std::size_t(12) << 20;

    StartupHeapReserve();
    ~StartupHeapReserve();
    StartupHeapReserve(const StartupHeapReserve&) = delete;
    StartupHeapReserve& operator=(const StartupHeapReserve&) = delete;

    // Returns once the pages are mapped (at once on later calls).
    void wait();

private:
    std::unique_ptr<StartupThread> m_mapper;
};
