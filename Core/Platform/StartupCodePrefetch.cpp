#include "StartupCodePrefetch.h"

#include "ProcessMapping.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Region
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool code = false;
};

// A mapping larger than this is data a library carries (a locale table), not code start-up runs.
constexpr std::uintptr_t kLargestRegion = std::uintptr_t(64) << 20;

// The program's code and read-only data, and the Qt libraries' code, code first, in the order the
// process maps them (the program first).
std::vector<Region> regionsToRead()
{
    std::vector<Region> regions;
    const std::string program = ProcessMapping::programPath();
    if (program.empty())
        return regions;
    for (const ProcessMapping& mapping : ProcessMapping::current()) {
        // Readable and never written: code, constants, symbol tables.
        if (!mapping.isReadable() || mapping.isWritable()
            || mapping.end - mapping.start > kLargestRegion)
            continue;
        if (mapping.path == program
            || (mapping.isCode() && mapping.fileName().rfind("libQt6", 0) == 0))
            regions.push_back({ mapping.start, mapping.end, mapping.isCode() });
    }
    std::stable_partition(
        regions.begin(), regions.end(), [](const Region& region) { return region.code; });
    return regions;
}

} // namespace

StartupCodePrefetch::StartupCodePrefetch()
    : m_reader([] {
        for (const Region& region : regionsToRead())
            ProcessMapping::readPages(region.start, region.end);
    })
{
}
