// Every thread allocates from the one heap: start-up's own threads (the font configuration's, Qt's
// font database's) take no heap of their own that they would grow page by page.
#include "Core/Platform/ProcessHeap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <malloc.h>

namespace {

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

TEST(ProcessHeap, AnotherThreadsBlocksComeFromTheOneHeap)
{
    if (heapCount() != 1)
        GTEST_SKIP() << "a thread of this process already has a heap of its own";
    ProcessHeap::shareOneHeap();
    // As the font configuration's thread does while Qt starts.
    void* block = nullptr;
    std::thread([&block] { block = std::malloc(64 << 10); }).join();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heapCount(), 1);
    std::free(block);
}

} // namespace
