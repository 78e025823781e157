/*
 * Checks that a ping refuses malformed addresses at once, gets an answer from loopback, and works
 * over both kinds of ICMP socket. The last part needs kernel switches changed, so the test program
 * starts itself again as a helper process, which enters a network namespace of its own, sets the
 * switches there, pings once and prints one line. The parent reads that line and the exit code and
 * compares them with the table row. Where the machine or the user's rights don't allow a case, it
 * is skipped, not failed.
 */
#include "terminal/ipping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString LOOPBACK = QStringLiteral("127.0.0.1");
const QString PAYLOAD = QStringLiteral("255.255.255.0");
const QString HELPER_MODE = QStringLiteral("--ping-in-namespace");
// Must stay equal to the start of the line the helper prints on a skip: the parent cuts off this
// many characters without looking at them.
const QString SKIP_PREFIX = QStringLiteral("skip: ");
const char* const ECHO_IGNORE_ALL = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
const char* const PING_GROUP_RANGE = "/proc/sys/net/ipv4/ping_group_range";
// The lower bound lies above the upper one, so no group matches and datagram ping sockets are
// closed to unprivileged and privileged groups alike.
const QString RANGE_NOBODY = QStringLiteral("1 0");
const QString RANGE_EVERYBODY = QStringLiteral("0 2147483647");

constexpr int REFUSAL_LIMIT = 100;   // milliseconds a refused address may take at most
constexpr int HELPER_LIMIT = 10000;  // milliseconds for the namespace helper to finish
constexpr int SILENCE_MIN = 400;     // milliseconds: an unanswered ping waits its timeout...
constexpr int SILENCE_MAX = 1500;    // ...but not much longer
constexpr int HELPER_SKIP_CODE = 77; // the helper cannot make a network namespace

// These words are the first field of the helper's output and are compared with the channel column
// of the table, so a change here needs the same change there.
QString ChannelName(IP_Ping::Channel channel)
{
    switch (channel) {
    case IP_Ping::Channel::Datagram:
        return QStringLiteral("datagram");
    case IP_Ping::Channel::Raw:
        return QStringLiteral("raw");
    case IP_Ping::Channel::None:
        break;
    }
    return QStringLiteral("none");
}

bool WriteProcFile(const char* path, const QByteArray& value)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
}

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Zeroed first and filled up to one less than the field's size, so the name is always
    // terminated.
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The present flags are read first so that IFF_UP is added to them and the others are kept; if
    // the read fails, nothing is set.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// Child mode: in a network namespace of its own, with only its loopback, set the two ICMP
// switches, ping 127.0.0.1 once and print "<channel> <result> <milliseconds>".
int PingInNamespace(const QByteArray& ignoreAll, const QByteArray& groupRange)
{
    // Has to come before the switches are written: from here on the net entries under /proc/sys
    // belong to the new namespace, and the machine's own settings stay as they are.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::printf("skip: cannot make a network namespace: %s\n", std::strerror(errno));
        return HELPER_SKIP_CODE;
    }
    if (!BringLoopbackUp() || !WriteProcFile(ECHO_IGNORE_ALL, ignoreAll) ||
        !WriteProcFile(PING_GROUP_RANGE, groupRange)) {
        std::printf("failed to set up the namespace: %s\n", std::strerror(errno));
        return 1;
    }
    // Asked only after the group range is set, since that range decides whether a datagram socket
    // may be opened.
    const IP_Ping::Channel channel = IP_Ping::AvailableChannel();
    // Started after the channel is known, so the printed time covers the ping alone.
    QElapsedTimer clock;
    clock.start();
    const bool answered = IP_Ping::PingHost(LOOPBACK, PAYLOAD);
    std::printf("%s %d %lld\n", qPrintable(ChannelName(channel)), answered ? 1 : 0,
                clock.elapsed());
    return 0;
}
} // namespace

class tst_IpPing : public QObject
{
    Q_OBJECT
private slots:
    void refusesAtOnce_data();
    void refusesAtOnce();
    void loopbackAnswers_data();
    void loopbackAnswers();
    void inOwnNetworkNamespace_data();
    void inOwnNetworkNamespace();
};

void tst_IpPing::refusesAtOnce_data()
{
    QTest::addColumn<QString>("address");
    // Rows a lax parser would read as loopback: they would answer instead of failing.
    QTest::newRow("empty") << QString();
    QTest::newRow("host name") << QStringLiteral("localhost");
    QTest::newRow("short form") << QStringLiteral("127.1");
    QTest::newRow("three parts") << QStringLiteral("127.0.1");
    QTest::newRow("five parts") << QStringLiteral("127.0.0.1.1");
    QTest::newRow("trailing dot") << QStringLiteral("127.0.0.1.");
    QTest::newRow("part above 255") << QStringLiteral("127.0.0.256");
    QTest::newRow("negative part") << QStringLiteral("127.0.0.-1");
    QTest::newRow("trailing blank") << QStringLiteral("127.0.0.1 ");
    QTest::newRow("trailing letter") << QStringLiteral("127.0.0.1x");
    // A full-width digit one: Unicode-aware digit checks accept it, so the parser must ask for
    // ASCII digits.
    QTest::newRow("non-latin digit") << QStringLiteral("127.0.0.１");
    // Well formed, unlike the rows above, but the limited broadcast address, which is refused as
    // well.
    QTest::newRow("all ones") << QStringLiteral("255.255.255.255");
}

void tst_IpPing::refusesAtOnce()
{
    QFETCH(QString, address);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!IP_Ping::PingHost(address, PAYLOAD));
    // A refusal must come from looking at the text; a name lookup or a wait for an answer could
    // take longer than this limit.
    QVERIFY2(clock.elapsed() < REFUSAL_LIMIT, qPrintable(QString::number(clock.elapsed())));
}

void tst_IpPing::loopbackAnswers_data()
{
    QTest::addColumn<QString>("payload");
    QTest::newRow("mask text") << PAYLOAD;
    QTest::newRow("empty") << QString();
    QTest::newRow("long") << QString(200, QLatin1Char('x'));
}

void tst_IpPing::loopbackAnswers()
{
    QFETCH(QString, payload);
    if (IP_Ping::AvailableChannel() == IP_Ping::Channel::None)
        QSKIP("this process may open neither an ICMP datagram socket (ping_group_range) nor a "
              "raw socket (root or CAP_NET_RAW)");
    QFile ignore(QString::fromLatin1(ECHO_IGNORE_ALL));
    // The kernel ends the value with a line feed, hence the trim before comparing.
    if (ignore.open(QIODevice::ReadOnly) && ignore.readAll().trimmed() == "1")
        QSKIP("this machine ignores echo requests (net.ipv4.icmp_echo_ignore_all=1)");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(IP_Ping::PingHost(LOOPBACK, payload));
    QVERIFY(clock.elapsed() < IP_Ping::PING_TIMEOUT);
}

void tst_IpPing::inOwnNetworkNamespace_data()
{
    QTest::addColumn<QString>("ignoreAll");
    QTest::addColumn<QString>("groupRange");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("answered");
    // Without the group range only a raw socket is left, which also sees its own request.
    QTest::newRow("raw socket, answered") << "0" << RANGE_NOBODY << "raw" << true;
    // A raw ICMP socket on loopback receives the outgoing request too. With replies switched off,
    // taking that request for an answer would turn this row's false into true.
    QTest::newRow("raw socket, silent") << "1" << RANGE_NOBODY << "raw" << false;
    QTest::newRow("datagram socket, answered") << "0" << RANGE_EVERYBODY << "datagram" << true;
    QTest::newRow("datagram socket, silent") << "1" << RANGE_EVERYBODY << "datagram" << false;
}

void tst_IpPing::inOwnNetworkNamespace()
{
    QFETCH(QString, ignoreAll);
    QFETCH(QString, groupRange);
    QFETCH(QString, channel);
    QFETCH(bool, answered);

    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(), {HELPER_MODE, ignoreAll, groupRange});
    if (!helper.waitForFinished(HELPER_LIMIT)) {
        helper.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        helper.waitForFinished();
        QFAIL("the namespace helper did not finish in time");
    }
    const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
    // Looked at before the exit code is compared with 0, because a helper that may not make a
    // namespace is a reason to skip, not a failure.
    if (helper.exitCode() == HELPER_SKIP_CODE)
        QSKIP(qPrintable(output.mid(SKIP_PREFIX.size())));
    QCOMPARE(helper.exitCode(), 0);

    const QStringList fields = output.split(QLatin1Char(' '));
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields[0], channel);
    QCOMPARE(fields[1] == QLatin1String("1"), answered);
    const int elapsed = fields[2].toInt();
    if (answered) {
        QVERIFY2(elapsed < IP_Ping::PING_TIMEOUT, qPrintable(output));
    } else {
        // The lower limit shows that the ping really waited for an answer and did not fail early,
        // for instance on a send error; the upper one that it gave up in time.
        QVERIFY2(elapsed >= SILENCE_MIN && elapsed <= SILENCE_MAX, qPrintable(output));
    }
}

int main(int argc, char* argv[])
{
    // The helper branch is taken before any Qt application exists and only with exactly three
    // arguments, mode, ignoreAll and groupRange. Other command lines go on to Qt Test, so its
    // usual options keep working.
    if (argc == 4 && HELPER_MODE == QLatin1String(argv[1]))
        return PingInNamespace(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    tst_IpPing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ipping.moc"
