/*
 * Reads a clock that setting the system time does not move, and sleeps without watching any
 * descriptor.
 */
#include "benchclock.h"

#include <poll.h>
#include <time.h>

std::int64_t BenchClock::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double BenchClock::msSince(std::int64_t startNs)
{
    return double(nowNs() - startNs) / 1e6;
}

void BenchClock::pause(int ms)
{
    if (ms > 0)
        ::poll(nullptr, 0, ms);
}
