/*
 * Builds two network namespaces joined by a veth pair with the ip tool, and moves the calling
 * thread between them with setns(). The constructor opens a handle on the starting namespace,
 * create() makes the pair, and the destructor goes home before deleting both. Membership belongs
 * to a thread, so leave() and the destructor must run on the thread that entered.
 */
#include "namespacepair.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int TOOL_TIMEOUT = 5000; // milliseconds
const QString END_A = QStringLiteral("qsock_a");
const QString END_B = QStringLiteral("qsock_b");
} // namespace

// Tag "ping" in process 42 gives quillon_ping_a_42 and quillon_ping_b_42. Two objects alive in one
// process need different tags.
NamespacePair::NamespacePair(const QString& tag)
    : m_a(QStringLiteral("quillon_%1_a_%2").arg(tag).arg(getpid())),
      m_b(QStringLiteral("quillon_%1_b_%2").arg(tag).arg(getpid()))
{
    // thread-self rather than self: the latter shows the main thread's namespace, which may differ
    // from this thread's.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

NamespacePair::~NamespacePair()
{
    if (m_home >= 0) {
        ::setns(m_home, CLONE_NEWNET);
        ::close(m_home);
    }
    // Also runs after a create() that stopped half way; deleting a name that was not made just
    // fails, and the result is ignored.
    ip({QStringLiteral("netns"), QStringLiteral("del"), m_a});
    ip({QStringLiteral("netns"), QStringLiteral("del"), m_b});
}

QString NamespacePair::ipTool()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ip"));
    return found.isEmpty()
               ? QStandardPaths::findExecutable(
                     QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : found;
}

QString NamespacePair::create()
{
    const QString cidr = QStringLiteral("/30");
    // The order matters: the link is made in A with its peer placed straight into B, so both
    // namespaces must exist first, and addresses need their device.
    const QList<QStringList> steps = {
        {QStringLiteral("netns"), QStringLiteral("add"), m_a},
        {QStringLiteral("netns"), QStringLiteral("add"), m_b},
        {QStringLiteral("-n"), m_a, QStringLiteral("link"), QStringLiteral("add"), END_A,
         QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
         QStringLiteral("name"), END_B, QStringLiteral("netns"), m_b},
        {QStringLiteral("-n"), m_a, QStringLiteral("addr"), QStringLiteral("add"),
         sideA().toString() + cidr, QStringLiteral("dev"), END_A},
        {QStringLiteral("-n"), m_b, QStringLiteral("addr"), QStringLiteral("add"),
         sideB().toString() + cidr, QStringLiteral("dev"), END_B},
        {QStringLiteral("-n"), m_a, QStringLiteral("link"), QStringLiteral("set"), END_A,
         QStringLiteral("up")},
        {QStringLiteral("-n"), m_b, QStringLiteral("link"), QStringLiteral("set"), END_B,
         QStringLiteral("up")},
    };
    // Checked before the first step, since without this handle leave() could not bring the thread
    // back.
    if (m_home < 0)
        return QStringLiteral("cannot open /proc/thread-self/ns/net");
    for (const QStringList& step : steps) {
        if (!ip(step))
            return QStringLiteral("ip ") + step.join(QLatin1Char(' ')) + QStringLiteral(" failed");
    }
    return {};
}

bool NamespacePair::leave()
{
    return ::setns(m_home, CLONE_NEWNET) == 0;
}

bool NamespacePair::silenceB()
{
    return ip({QStringLiteral("-n"), m_b, QStringLiteral("link"), QStringLiteral("set"), END_B,
               QStringLiteral("down")});
}

bool NamespacePair::runInA(const QString& program, const QStringList& arguments)
{
    return ip(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_a, program} +
              arguments);
}

bool NamespacePair::ip(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(ipTool(), arguments);
    // A tool that cannot be started also ends here, as waitForFinished() then returns false.
    return process.waitForFinished(TOOL_TIMEOUT) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool NamespacePair::enter(const QString& name)
{
    const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + name);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    struct stat wanted
    {
    }, current{};
    // Inode and device together identify a namespace, so both must match between the named file
    // and this thread's own entry.
    return entered && ::stat(path.constData(), &wanted) == 0 &&
           ::stat("/proc/thread-self/ns/net", &current) == 0 && wanted.st_ino == current.st_ino &&
           wanted.st_dev == current.st_dev;
}
