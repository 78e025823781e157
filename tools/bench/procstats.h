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
};
