#pragma once

#include <sys/types.h>

// What the kernel says about a running program: CPU time used and resident memory.
class ProcStats
{
public:
    // utime + stime from /proc/PID/stat, in microseconds; -1 when unreadable.
    static double cpuUs(pid_t pid);
    // The resolution of cpuUs: one clock tick, in microseconds.
    static double tickUs();
    // VmRSS from /proc/PID/status, in kilobytes; -1 when unreadable.
    static long rssKb(pid_t pid);
};
