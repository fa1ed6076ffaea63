#pragma once

#include <functional>
#include <memory>

// Work started at start-up on a thread of its own while the main thread goes on; wait() (or the
// destructor) returns once it is done.
class StartupThread
{
public:
    explicit StartupThread(std::function<void()> work);
    ~StartupThread();
    StartupThread(const StartupThread&) = delete;
    StartupThread& operator=(const StartupThread&) = delete;

    // Returns once the work is done (at once on later calls).
    void wait();

private:
    struct Runner;
    std::unique_ptr<Runner> m_runner;
};
