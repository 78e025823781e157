#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>

// System calls of a running program while the benchmark does something: strace -c -f attached
// to it and all its threads, the total of its summary.
class SyscallCount
{
public:
    static constexpr int ATTACH_WAIT = 5000; // milliseconds for strace to attach
    static constexpr int SETTLE = 300;       // milliseconds after attaching, for every thread

    // The calls made while work ran; -1 when strace could not be attached or read. The summary
    // stays in logDirectory as strace-<name>.txt.
    static qint64 during(pid_t pid, const QString& name, const QString& logDirectory,
                         const std::function<void()>& work, QString* error);
};
