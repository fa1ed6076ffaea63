// The heap set aside at start is mapped in before the application writes it: the blocks start-up
// allocates next (a window's backing store among them, and the other start-up threads' blocks)
// come from the heap, in pages that are already resident, so writing them costs no page faults.
#include "Core/Platform/StartupHeapReserve.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether the kernel maps pages in on request (Linux 5.14 and later); without it the reserve is
// only set aside.
bool kernelMapsOnRequest()
{
    const long page = sysconf(_SC_PAGESIZE);
    void* probe
        = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool maps = madvise(probe, size_t(page), 23 /* MADV_POPULATE_WRITE */) == 0;
    munmap(probe, size_t(page));
    return maps;
}

// How many of the whole pages in [block, block + size) are resident, and how many there are.
std::pair<size_t, size_t> residentPages(const void* block, size_t size)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(block) + size) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
        return { 0, resident.size() };
    size_t count = 0;
    for (const unsigned char each : resident)
        count += each & 1;
    return { count, resident.size() };
}

// How many heaps the allocator keeps now: one, until a thread has been given a heap of its own.
int heapCount()
{
    char* report = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&report, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char* at = report; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(report);
    return count;
}

} // namespace

TEST(StartupHeapReserve, TheNextBlocksComeFromTheHeapAlreadyMapped)
{
    if (!kernelMapsOnRequest())
        GTEST_SKIP() << "this kernel does not map pages in on request";
    StartupHeapReserve reserve;
    reserve.wait();

    // A backing store for a 1280 x 800 window, and some smaller blocks after it.
    const size_t backingStore = size_t(1280) * 800 * 4;
    void* store = std::malloc(backingStore);
    ASSERT_NE(store, nullptr);
    EXPECT_LT(std::uintptr_t(store), std::uintptr_t(sbrk(0))) << "not a mapping of its own";
    const auto [storeResident, storePages] = residentPages(store, backingStore);
    EXPECT_EQ(storeResident, storePages);

    // The last of them: the first ones may reuse blocks the process freed before the reserve
    // (the test program's own start-up), whose pages were never all written.
    std::vector<void*> small;
    for (int i = 0; i < 200; ++i)
        small.push_back(std::malloc(8192));
    const auto [smallResident, smallPages] = residentPages(small.back(), 8192);
    EXPECT_EQ(smallResident, smallPages);
    for (void* each : small)
        std::free(each);
    std::free(store);
}

TEST(StartupHeapReserve, AnotherThreadsBlocksComeFromItToo)
{
    if (!kernelMapsOnRequest())
        GTEST_SKIP() << "this kernel does not map pages in on request";
    if (heapCount() != 1)
        GTEST_SKIP() << "a thread of this process already has a heap of its own";
    StartupHeapReserve reserve;
    reserve.wait();

    // As the font configuration's thread does while Qt starts.
    const size_t size = 64 << 10;
    void* block = nullptr;
    std::thread([&block, size] { block = std::malloc(size); }).join();
    ASSERT_NE(block, nullptr);
    EXPECT_LT(std::uintptr_t(block), std::uintptr_t(sbrk(0))) << "not in the heap set aside";
    const auto [resident, pages] = residentPages(block, size);
    EXPECT_EQ(resident, pages);
    EXPECT_EQ(heapCount(), 1);
    std::free(block);
}
