#pragma once

#include "ResidentMemory.h"

#include <atomic>
#include <chrono>
#include <thread>

// The highest resident memory while it lives, read every millisecond on a thread of its own. The
// kernel's own peak (VmHWM) is not used: it is kept from a per-processor estimate of the resident
// memory that can be megabytes off when several threads allocate and free, so the growth from a
// reset could even come out below zero; VmRSS is counted exactly.
class ResidentPeak
{
public:
    ResidentPeak()
        : m_before(residentMegabytes())
        , m_peak(m_before)
        , m_thread([this] {
            while (!m_stop.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~ResidentPeak() { stop(); }
    ResidentPeak(const ResidentPeak&) = delete;
    ResidentPeak& operator=(const ResidentPeak&) = delete;
    // The growth of the resident memory at its highest since made, in bytes.
    double growth()
    {
        stop();
        return (m_peak.load() - m_before) * 1024 * 1024;
    }

private:
    void sample()
    {
        const double now = residentMegabytes();
        double peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) { }
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            sample();
        }
    }

    const double m_before;
    std::atomic<double> m_peak;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
