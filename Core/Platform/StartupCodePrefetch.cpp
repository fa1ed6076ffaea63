#include "StartupCodePrefetch.h"

#include "Support/StartupThread.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Region
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool code = false;
};

// A mapping larger than this is data a library carries (a locale table), not code start-up runs.
constexpr std::uintptr_t kLargestRegion = std::uintptr_t(64) << 20;

std::string executablePath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// The program's code and read-only data, and the Qt libraries' code, code first, in the order the
// process maps them (the program first).
std::vector<Region> regionsToRead()
{
    std::vector<Region> regions;
    const std::string program = executablePath();
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps || program.empty()) {
        if (maps)
            std::fclose(maps);
        return regions;
    }
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[8] = {};
        int pathStart = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, permissions, &pathStart) < 3
            || pathStart <= 0)
            continue;
        // Readable and never written: code, constants, symbol tables.
        if (permissions[0] != 'r' || permissions[1] == 'w' || end <= start
            || end - start > kLargestRegion)
            continue;
        std::string path(line + pathStart);
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.pop_back();
        const bool code = permissions[2] == 'x';
        const std::string name = path.substr(path.rfind('/') + 1);
        if (path == program || (code && name.rfind("libQt6", 0) == 0))
            regions.push_back({ start, end, code });
    }
    std::fclose(maps);
    std::stable_partition(
        regions.begin(), regions.end(), [](const Region& region) { return region.code; });
    return regions;
}

} // namespace

StartupCodePrefetch::StartupCodePrefetch()
    : m_reader(std::make_unique<StartupThread>([] {
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        for (const Region& region : regionsToRead()) {
            for (std::uintptr_t at = region.start; at < region.end; at += page)
                __atomic_load_n(reinterpret_cast<const unsigned char*>(at), __ATOMIC_RELAXED);
        }
    }))
{
}

StartupCodePrefetch::~StartupCodePrefetch() = default;

void StartupCodePrefetch::wait() { m_reader->wait(); }
