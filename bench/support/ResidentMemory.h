#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Whether the process's resident memory follows what it allocates and frees. Not under
// AddressSanitizer: its allocator holds freed memory back (in quarantine) and never gives it to
// the system, so no bound on resident memory can hold there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool residentMemoryFollowsTheHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool residentMemoryFollowsTheHeap = false;
#else
inline constexpr bool residentMemoryFollowsTheHeap = true;
#endif
#else
inline constexpr bool residentMemoryFollowsTheHeap = true;
#endif

// A field of /proc/self/status in megabytes: VmRSS (the resident memory a task manager shows),
// RssAnon (the heap and other private memory), RssFile (mapped code, fonts and resources) or
// RssShmem. 0 when it cannot be read. Plain C reading, so the bare window can use it too.
inline double residentMegabytes(const char* field = "VmRSS")
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    const std::size_t length = std::strlen(field);
    char line[256];
    double megabytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            megabytes = std::strtod(line + length + 1, nullptr) / 1024.0;
            break;
        }
    }
    std::fclose(status);
    return megabytes;
}
