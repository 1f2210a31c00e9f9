// Measures concurrency from outside: requests a server handler serves at once, and a process's threads.
// Header-only so the benchmarks can use it without linking the test library.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <fstream>
#include <string>

namespace CastwardenTest {

// The peak number of callers between `enter` and `leave` at once.
class ConcurrencyGauge {
public:
    // How many are in now, this caller included.
    int enter() {
        const int now = ++m_current;
        int peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
        return now;
    }
    void leave() { --m_current; }
    int peak() const { return m_peak; }

private:
    std::atomic<int> m_current{0};
    std::atomic<int> m_peak{0};
};

// The "Threads:" line of /proc/<pid>/status (this process when `pid` is 0); -1 once it has gone.
inline int threadCount(pid_t pid = 0) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

} // namespace CastwardenTest
