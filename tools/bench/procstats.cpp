#include "procstats.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <unistd.h>

namespace {
// Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
constexpr int UTIME_AFTER_NAME = 11;
constexpr int STIME_AFTER_NAME = 12;

QByteArray readProc(pid_t pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
} // namespace

double ProcStats::tickUs()
{
    return 1e6 / double(::sysconf(_SC_CLK_TCK));
}

double ProcStats::cpuUs(pid_t pid)
{
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() <= STIME_AFTER_NAME)
        return -1;
    const double ticks =
        double(fields[UTIME_AFTER_NAME].toLongLong() + fields[STIME_AFTER_NAME].toLongLong());
    return ticks * tickUs();
}

long ProcStats::rssKb(pid_t pid)
{
    const QByteArray status = readProc(pid, "status");
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
