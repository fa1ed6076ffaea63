// The program's code is mapped in by the start-up thread before the main thread runs it: once the
// prefetch is done, every page of the program's code is in its page table, including the pages
// nothing has run yet (the kernel maps code in sixteen pages at a time, around what runs).
#include "Core/Platform/ProcessMapping.h"
#include "Core/Platform/StartupCodePrefetch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The program's code mappings.
std::vector<ProcessMapping> programCode()
{
    const std::string program = ProcessMapping::programPath();
    std::vector<ProcessMapping> code;
    for (ProcessMapping& mapping : ProcessMapping::current()) {
        if (mapping.path == program && mapping.isCode())
            code.push_back(std::move(mapping));
    }
    return code;
}

// How many pages of the mappings are in the page table, and how many there are (the "present"
// bit of /proc/self/pagemap, which needs no privilege).
std::pair<size_t, size_t> presentPages(const std::vector<ProcessMapping>& mappings)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    size_t present = 0;
    size_t total = 0;
    for (const ProcessMapping& mapping : mappings) {
        std::vector<std::uint64_t> entries((mapping.end - mapping.start) / page);
        total += entries.size();
        const auto bytes = ssize_t(entries.size() * sizeof(std::uint64_t));
        if (pagemap < 0
            || pread(pagemap, entries.data(), size_t(bytes), off_t(mapping.start / page * 8))
                != bytes)
            continue;
        for (const std::uint64_t entry : entries)
            present += entry >> 63;
    }
    if (pagemap >= 0)
        close(pagemap);
    return { present, total };
}

} // namespace

TEST(StartupCodePrefetch, MapsInEveryPageOfTheProgramsCode)
{
    const std::vector<ProcessMapping> code = programCode();
    ASSERT_FALSE(code.empty());
    StartupCodePrefetch prefetch;
    prefetch.wait();
    const auto [present, total] = presentPages(code);
    EXPECT_EQ(present, total);
}
