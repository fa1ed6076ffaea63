// The program's code is mapped in by the start-up thread before the main thread runs it: once the
// prefetch is done, every page of the program's code is in its page table, including the pages
// nothing has run yet (the kernel maps code in sixteen pages at a time, around what runs).
#include "Core/Platform/StartupCodePrefetch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The program's code mappings, from /proc/self/maps.
std::vector<Mapping> programCode()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string program = length > 0 ? std::string(path, size_t(length)) : std::string();
    std::vector<Mapping> mappings;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return mappings;
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[8] = {};
        int pathStart = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, permissions, &pathStart) < 3
            || pathStart <= 0)
            continue;
        std::string mapped(line + pathStart);
        while (!mapped.empty() && (mapped.back() == '\n' || mapped.back() == ' '))
            mapped.pop_back();
        if (mapped == program && permissions[2] == 'x')
            mappings.push_back({ start, end });
    }
    std::fclose(maps);
    return mappings;
}

// How many pages of the mappings are in the page table, and how many there are (the "present"
// bit of /proc/self/pagemap, which needs no privilege).
std::pair<size_t, size_t> presentPages(const std::vector<Mapping>& mappings)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    size_t present = 0;
    size_t total = 0;
    for (const Mapping& mapping : mappings) {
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
    const std::vector<Mapping> code = programCode();
    ASSERT_FALSE(code.empty());
    StartupCodePrefetch prefetch;
    prefetch.wait();
    const auto [present, total] = presentPages(code);
    EXPECT_EQ(present, total);
}
