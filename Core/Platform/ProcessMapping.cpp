/*
 * Reads the process's own address space through procfs and touches page ranges, keeping no state
 * between calls; a failed lookup gives an empty result, not an error.
 */
#include "ProcessMapping.h"

#include <cstdio>

#include <unistd.h>

std::vector<ProcessMapping> ProcessMapping::current()
{
    std::vector<ProcessMapping> mappings;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return mappings;
    // "start-end permissions offset device inode path", the path padded and possibly absent.
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[8] = {};
        int pathStart = 0;
        // %n stores where the path begins and is not counted in the result, so three fields mean
        // both addresses and the permissions were read.
        const int fields = std::sscanf(
            line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, permissions, &pathStart);
        if (fields < 3 || end <= start)
            continue;
        std::string path = pathStart > 0 ? std::string(line + pathStart) : std::string();
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.pop_back();
        mappings.push_back({ start, end, permissions, std::move(path) });
    }
    std::fclose(maps);
    return mappings;
}

std::string ProcessMapping::programPath()
{
    char path[4096];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

void ProcessMapping::readPages(std::uintptr_t start, std::uintptr_t end)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // With 4 KiB pages, 0x1000 to 0x3000 reads at 0x1000 and 0x2000; each address read must be
    // mapped readable.
    for (std::uintptr_t at = start; at < end; at += page)
        __atomic_load_n(reinterpret_cast<const unsigned char*>(at), __ATOMIC_RELAXED);
}
