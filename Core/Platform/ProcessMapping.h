#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mapping of the process's address space, as /proc/self/maps lists it.
struct ProcessMapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    // As listed: "r-xp" for code, "r--p" for constants, "rw-p" for data.
    std::string permissions;
    // The mapped file; empty for anonymous memory, "[heap]" and the like for the kernel's own.
    std::string path;

    bool isReadable() const { return !permissions.empty() && permissions[0] == 'r'; }
    bool isWritable() const { return permissions.size() > 1 && permissions[1] == 'w'; }
    bool isCode() const { return permissions.size() > 2 && permissions[2] == 'x'; }
    // The file's name without its folder.
    std::string fileName() const { return path.substr(path.rfind('/') + 1); }

    // The running process's mappings in address order; none when they cannot be read.
    static std::vector<ProcessMapping> current();
    // The running program's file, as its mappings name it.
    static std::string programPath();
    // Reads one byte of every page from `start` to `end` on the calling thread: the kernel maps
    // each page in here, and under a hypervisor the page's first-access trap is taken here too.
    // Nothing is written.
    static void readPages(std::uintptr_t start, std::uintptr_t end);
};
