#include "procstats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

namespace {
QByteArray ReadProc(pid_t pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

long StatusKb(pid_t pid, const QByteArray& field)
{
    const QByteArray status = ReadProc(pid, "status");
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

double ProcStats::cpuUs(pid_t pid)
{
    // Every thread's time on a CPU in nanoseconds (the first field of its schedstat), not the
    // clock ticks of /proc/PID/stat.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    double ns = 0;
    for (const QString& thread : threads) {
        QFile file(tasks + QLatin1Char('/') + thread + QStringLiteral("/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            continue; // a thread that ended in between
        // A schedstat of "2500000 1200 30" adds 2500000 ns, which is returned as 2500
        // microseconds.
        ns += double(file.readAll().split(' ').value(0).toLongLong());
    }
    return ns / 1000;
}

long ProcStats::rssKb(pid_t pid)
{
    return StatusKb(pid, "VmRSS:");
}

long ProcStats::peakRssKb(pid_t pid)
{
    return StatusKb(pid, "VmHWM:");
}

bool ProcStats::resetPeak(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}
