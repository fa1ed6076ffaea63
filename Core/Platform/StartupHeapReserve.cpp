#include "StartupHeapReserve.h"

#include "ProcessMapping.h"

#include "Support/StartupThread.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr int kHeapBlockLimit = 16 << 20;

} // namespace

StartupHeapReserve::StartupHeapReserve()
{
#ifdef __GLIBC__
    // Large blocks from the heap, and a freed top of the heap kept for what comes next (glibc
    // keeps twice the block threshold when it raises the threshold itself).
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, 2 * kHeapBlockLimit);
    // One heap for every thread. Start-up's own threads (the font configuration, Qt's font
    // database) then allocate from the memory set aside as well. Otherwise glibc gives each
    // new thread a heap of its own that it grows a little at a time, and every growth locks the
    // address space while the main thread is faulting its own pages in.
    mallopt(M_ARENA_MAX, 1);
    // Growing the heap by the reserve and freeing it leaves it as the heap's free top, where the
    // next allocations are carved from.
    void* block = std::malloc(kReservedBytes);
    if (!block)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + kReservedBytes) & ~(page - 1);
    if (end <= first)
        return;
    m_mapper = std::make_unique<StartupThread>([first, end] {
        // Maps the pages in as a write would, without writing: nothing the main thread has put
        // there meanwhile changes. Kernels without it (before 5.14) refuse, and nothing happens.
        // A piece at a time: the address space stays locked while a piece is mapped, and the
        // main thread's own mappings (a thread's stack, a library) wait for it.
        constexpr std::uintptr_t piece = 256 << 10;
        for (std::uintptr_t at = first; at < end; at += piece) {
            const std::uintptr_t size = std::min(piece, end - at);
            if (madvise(reinterpret_cast<void*>(at), size, MADV_POPULATE_WRITE) != 0)
                break;
            // Under a hypervisor the page's first access still traps once (its host mapping is
            // made then), wherever the kernel already mapped it: a read from here takes that
            // trap off the main thread, and reading changes nothing the main thread wrote.
            ProcessMapping::readPages(at, at + size);
        }
    });
#endif
}

StartupHeapReserve::~StartupHeapReserve() = default;

void StartupHeapReserve::wait()
{
    if (m_mapper)
        m_mapper->wait();
}
