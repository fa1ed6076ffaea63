#pragma once

#include "Support/StartupThread.h"

// The program's code runs for the first time at start-up, and the kernel maps its pages in as
// they are first executed or read: a page fault on the main thread each time (sixteen pages at a
// time), and under a hypervisor one more trap at each page's first access. This has a thread of
// its own read one byte of every page of the program's code and read-only data, and of the Qt
// libraries' code, while Qt starts: the main thread then finds them mapped. The pages are the
// files' own (shared and reclaimable), and reading them changes nothing. Start it first thing in
// main().
class StartupCodePrefetch
{
public:
    StartupCodePrefetch();

    // Returns once every page has been read (at once on later calls).
    void wait() { m_reader.wait(); }

private:
    StartupThread m_reader;
};
