#pragma once

#include <sys/types.h>

// What the kernel says about a running program: CPU time used and resident memory.
class ProcStats
{
public:
    // Time on a CPU of all its threads from /proc/PID/task/*/schedstat, in microseconds (to
    // the nanosecond); -1 when unreadable. Threads that ended are not counted.
    static double cpuUs(pid_t pid);
    // VmRSS from /proc/PID/status, in kilobytes; -1 when unreadable.
    static long rssKb(pid_t pid);
    // VmHWM: the most VmRSS has been since the start or since resetPeak, in kilobytes.
    static long peakRssKb(pid_t pid);
    // Sets VmHWM to the present VmRSS (clear_refs 5; the program's own user or root).
    static bool resetPeak(pid_t pid);
};
