#pragma once

#include <cstdint>

// The one clock of the benchmark: monotonic, in nanoseconds, and a wait that watches nothing.
class BenchClock
{
public:
    static std::int64_t nowNs();
    static double msSince(std::int64_t startNs);
    // Sleeps in poll() for ms milliseconds.
    static void pause(int ms);
};
