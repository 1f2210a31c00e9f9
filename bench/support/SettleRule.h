// When the window benchmarks call an input settled, and the arithmetic of their figures: one rule for
// the program, the typing baseline and the window built in process, so their ratios compare.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace CastwardenBench {

// The updates of an input are one chain, each within this long of the one before: the input has
// settled once none has come for this long (and, where the window runs in the benchmark's process,
// no page of it loads).
constexpr int quietMs = 150;
constexpr int settleTimeoutMs = 5000;

inline double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace CastwardenBench
