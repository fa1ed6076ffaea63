/*
 * Starts the work on a std::thread during construction; the first wait() joins it, after which the
 * thread is no longer joinable.
 */
#include "StartupThread.h"

#include <thread>

struct StartupThread::Runner
{
    std::thread thread;
};

StartupThread::StartupThread(std::function<void()> work)
    : m_runner(std::make_unique<Runner>(Runner { std::thread(std::move(work)) }))
{
}

StartupThread::~StartupThread() { wait(); }

void StartupThread::wait()
{
    if (m_runner->thread.joinable())
        m_runner->thread.join();
}
