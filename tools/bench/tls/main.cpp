// The link's cost of TLS: the server's connection table and the terminal's link engine in one
// process over loopback, a command from the table's write to the unit's port write, plain and
// TLS in the same run, and the handshake per connection. Certificates are made for the run.
#include "fakepinger.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "linkprotocol.h"
#include "samplestats.h"
#include "scriptedmessageboxes.h"
#include "server/connectiontable.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "testcertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {
constexpr int FRAMES = 2000;
// These commands are sent but not recorded: each run sends 2100 and keeps 2000 samples, of which
// about 20 lie above the p99.
constexpr int WARM_UP = 100;
constexpr int HANDSHAKES = 30;
// The limit for each single wait, not for a whole run.
constexpr int WAIT_MS = 10000;
constexpr double TARGET_EXTRA_MEDIAN_US = 50.0; // TLS's median over plain's
constexpr double TARGET_P99_US = 1000.0;        // TLS's p99
const QString COMMAND = QStringLiteral("FA01010110001A000101CE18");

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > WAIT_MS)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// ok turns true only after the last sample. A run that times out may leave samples in us, and
// row() still reports it as failed.
struct Figures
{
    std::vector<double> us;
    bool ok = false;
};

Figures Forwarding(TestCertificates& certs, bool tls)
{
    Figures result;
    ScriptedMessageBoxes boxes;
    ConnectionTable table;
    table.createSlotSockets();
    FakeSerialPortFactory ports;
    FakePinger pinger;
    pinger.setDefaultAnswer(true);
    SerialPortManager rows;
    rows.createPorts(ports);
    rows.setPortText(0, QStringLiteral("1"));
    rows.setRateText(0, QStringLiteral("9600"));
    rows.Chk_Com_Sel_Click(0, true);
    ServerLink link(rows, pinger);
    if (tls) {
        const QString ca = certs.cert(QStringLiteral("site"));
        table.setTls(LinkTls::fromFiles({certs.cert(QStringLiteral("server")),
                                         certs.key(QStringLiteral("server")), ca, QString()}),
                     true);
        link.setTls(LinkTls::fromFiles({certs.cert(QStringLiteral("terminal")),
                                        certs.key(QStringLiteral("terminal")), ca, QString()}));
    }
    if (!table.listen(0))
        return result;
    link.setServerAddress(QStringLiteral("127.0.0.1"));
    link.setServerPort(QString::number(table.listeningPort()));
    int announced = 0;
    QObject::connect(&table, &ConnectionTable::alarmCountAnnounced, [&] { ++announced; });
    link.Cmd_NIC_Connect_Click();
    if (!WaitFor([&] { return announced == 1; }))
        return result;
    rows.Tmr_Com_Round_Timer();
    int forwarded = 0;
    // Each forwarded command shows once in the pane as received, after its port write.
    const QString received = QStringLiteral("→收到【");
    QObject::connect(&link, &ServerLink::logLine, [&](const QString& line) {
        if (line.startsWith(received))
            ++forwarded;
    });
    QElapsedTimer clock;
    for (int i = 0; i < WARM_UP + FRAMES; ++i) {
        clock.start();
        SendFrame(table.Winsock_Svr(1), COMMAND);
        if (!WaitFor([&] { return forwarded == i + 1; }))
            return result;
        if (i >= WARM_UP)
            result.us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    result.ok = true;
    return result;
}

Figures Handshakes(TestCertificates& certs)
{
    Figures result;
    ConnectionTable table;
    table.createSlotSockets();
    const QString ca = certs.cert(QStringLiteral("site"));
    table.setTls(LinkTls::fromFiles({certs.cert(QStringLiteral("server")),
                                     certs.key(QStringLiteral("server")), ca, QString()}),
                 true);
    if (!table.listen(0))
        return result;
    const LinkTls terminal =
        LinkTls::fromFiles({certs.cert(QStringLiteral("terminal")),
                            certs.key(QStringLiteral("terminal")), ca, QString()});
    int secured = 0;
    QObject::connect(&table, &ConnectionTable::slotSecured, [&] { ++secured; });
    for (int i = 0; i < HANDSHAKES; ++i) {
        QSslSocket client;
        terminal.apply(client);
        QElapsedTimer clock;
        clock.start();
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), table.listeningPort());
        if (!WaitFor([&] { return secured == i + 1; }))
            return result;
        result.us.push_back(double(clock.nsecsElapsed()) / 1000.0);
        client.abort();
        if (!WaitFor([&] { return table.connectionId(1) == 0; }))
            return result;
    }
    result.ok = true;
    return result;
}

QString Row(const QString& what, const Figures& f)
{
    if (!f.ok || f.us.empty())
        return QStringLiteral("| %1 | failed | | |").arg(what);
    const SampleStats s(f.us);
    return QStringLiteral("| %1 | %2 | %3 | %4 |")
        .arg(what)
        .arg(s.median(), 0, 'f', 1)
        .arg(s.p99(), 0, 'f', 1)
        .arg(s.count());
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The figures, not the link's log lines.
    QLoggingCategory::setFilterRules(QStringLiteral("quillon.*=false"));
    TestCertificates certs;
    if (!certs.makeAuthority(QStringLiteral("site"), QStringLiteral("Site CA")) ||
        !certs.issue(QStringLiteral("site"), QStringLiteral("server"),
                     QStringLiteral("quillon-server"), QStringLiteral("IP:127.0.0.1")) ||
        !certs.issue(QStringLiteral("site"), QStringLiteral("terminal"),
                     QStringLiteral("terminal-1"))) {
        std::fprintf(stderr, "certificates: %s\n", qPrintable(certs.error()));
        return 1;
    }
    const Figures plain = Forwarding(certs, false);
    const Figures tls = Forwarding(certs, true);
    const Figures hello = Handshakes(certs);
    QTextStream out(stdout);
    out << "| Link, one process over loopback | median µs | p99 µs | samples |\n"
        << "|---|---|---|---|\n"
        << Row(QStringLiteral("command to port write, plain"), plain) << '\n'
        << Row(QStringLiteral("command to port write, TLS"), tls) << '\n'
        << Row(QStringLiteral("TLS handshake, connect to verified"), hello) << '\n';
    if (plain.ok && tls.ok) {
        const double extra = SampleStats(tls.us).median() - SampleStats(plain.us).median();
        const double p99 = SampleStats(tls.us).p99();
        const auto verdict = [](bool pass) { return pass ? "PASS" : "MISS"; };
        out << "\n| TLS against its target | µs | target µs | |\n"
            << "|---|---|---|---|\n"
            << "| median over plain's | " << QString::number(extra, 'f', 1)
            << " | <= " << TARGET_EXTRA_MEDIAN_US << " | "
            << verdict(extra <= TARGET_EXTRA_MEDIAN_US) << " |\n"
            << "| p99 | " << QString::number(p99, 'f', 1) << " | <= " << TARGET_P99_US << " | "
            << verdict(p99 <= TARGET_P99_US) << " |\n"
            << "(" << QSslSocket::sslLibraryVersionString() << ")\n";
    }
    return plain.ok && tls.ok && hello.ok ? 0 : 1;
}
