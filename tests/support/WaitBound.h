// How long a test waits for what the machine's pace decides. Header-only and free of Qt, so that the
// server helpers and the benchmarks share it.
#pragma once

#include <chrono>

namespace CastwardenTest {

// The suite runs all at once beside other work, up to a load of 30 on 8 cores, where a window's first
// expose, a web engine's first frame or a child program's start can take tens of seconds. A wait ends
// the moment its condition holds, so the bound costs nothing while a test passes: only a failure
// waits it out.
inline constexpr int waitBoundMs = 90000;
inline constexpr std::chrono::milliseconds waitBound{waitBoundMs};

} // namespace CastwardenTest
