#include "syscallcount.h"

#include "benchclock.h"
#include "childprogram.h"

#include <QDir>
#include <QFile>

namespace {
// Whether a tracer is attached to pid (TracerPid in /proc/PID/status).
bool Traced(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLong() != 0;
    }
    return false;
}
} // namespace

qint64 SyscallCount::during(pid_t pid, const QString& name, const QString& logDirectory,
                            const std::function<void()>& work, QString* error)
{
    // Kept beside the programs' logs: which calls they were.
    const QString summary = QDir(logDirectory).filePath(QStringLiteral("strace-%1.txt").arg(name));
    ChildProgram strace;
    if (!strace.start(QStringLiteral("/usr/bin/strace"),
                      {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-o"), summary,
                       QStringLiteral("-p"), QString::number(pid)},
                      ChildProgram::environment({}), logDirectory,
                      QDir(logDirectory).filePath(QStringLiteral("strace-%1.log").arg(name)), false,
                      error))
        return -1;
    const std::int64_t start = BenchClock::nowNs();
    while (!Traced(pid) && BenchClock::msSince(start) < ATTACH_WAIT)
        BenchClock::pause(10);
    if (!Traced(pid)) {
        *error = QStringLiteral("strace did not attach: ") + strace.logTail();
        strace.stop();
        return -1;
    }
    BenchClock::pause(SETTLE);
    work();
    strace.stop(); // SIGTERM: strace detaches and writes its summary
    QFile file(summary);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no strace summary: ") + strace.logTail();
        return -1;
    }
    // "100.00    0.001234           1      1234        12 total": calls is the fourth column.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "total")
            return fields.at(3).toLongLong();
    }
    *error = QStringLiteral("no total in the strace summary");
    return -1;
}
