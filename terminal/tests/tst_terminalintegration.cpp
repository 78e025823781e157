#include "activitylog.h"
#include "fakeadaptersource.h"
#include "faketraybackend.h"
#include "scriptedmessageboxes.h"
#include "serialrowsview.h"
#include "serverlinkview.h"
#include "singleinstance.h"
#include "terminal/icmppinger.h"
#include "terminal/ipping.h"
#include "terminal/qtserialportfactory.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "terminal/terminalengine.h"
#include "terminalbench.h"
#include "terminalwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
constexpr int SOCAT_START_TIMEOUT = 5000;   // milliseconds
constexpr int ANNOUNCE_TIMEOUT = 8000;      // milliseconds; the sequence takes about 3 s
constexpr int PORT_OPEN_TIMEOUT = 9000;     // milliseconds; the serial-port timer takes 5 s
constexpr int ARRIVAL_TIMEOUT = 3000;       // milliseconds
constexpr int EARLIEST_ANNOUNCEMENT = 2500; // milliseconds after switching on
constexpr int EARLIEST_PORT_OPEN = 4500;    // milliseconds after the announcement
constexpr int FRAME_BYTES = 9;
constexpr int EXTRA_BYTES_WAIT = 100; // milliseconds for bytes beyond those expected
const QByteArray SOUND1_FLASH = QByteArray::fromHex("0110001A000101CE18");
const QByteArray FLASH = QByteArray::fromHex("0110001A0001028E19");
const QByteArray ALL_OFF = QByteArray::fromHex("0110001A0001000FD8");
// Address prefix on the server side of the link. The terminal strips these three bytes, and the
// alarm unit receives just the nine-byte frame behind them.
const QByteArray UNIT_2 = QByteArray::fromHex("FA0102");
} // namespace

// The whole terminal on real parts: a loopback server, a pseudo-terminal as alarm unit 2, the
// real ping and the real timers.
class tst_TerminalIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void commandsTravelFromServerToAlarmUnit();

private:
    bool startSocat();
    QByteArray readPeer(int bytes);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QSerialPort> m_peer;
};

void tst_TerminalIntegration::initTestCase()
{
    if (IP_Ping::AvailableChannel() == IP_Ping::Channel::None)
        QSKIP("no ICMP socket can be opened here");
    QVERIFY(m_dir.isValid());
}

void tst_TerminalIntegration::cleanup()
{
    // Runs after a failed check too, so no socat process is left behind. The port is closed before
    // the process at its other end is killed.
    m_peer.reset();
    if (m_socat) {
        m_socat->kill();
        m_socat->waitForFinished(SOCAT_START_TIMEOUT);
        m_socat.reset();
    }
}

bool tst_TerminalIntegration::startSocat()
{
    const QString com2 = m_dir.filePath(QStringLiteral("COM2"));
    const QString peer = m_dir.filePath(QStringLiteral("peer"));
    m_socat = std::make_unique<QProcess>();
    m_socat->setProcessChannelMode(QProcess::MergedChannels);
    m_socat->start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                             QStringLiteral("pty,raw,echo=0,link=") + com2,
                                             QStringLiteral("pty,raw,echo=0,link=") + peer});
    if (!m_socat->waitForStarted(SOCAT_START_TIMEOUT))
        return false;
    // A started process has not yet made its two links, so their appearance is awaited before the
    // peer end is opened.
    if (!QTest::qWaitFor([&] { return QFile::exists(com2) && QFile::exists(peer); },
                         SOCAT_START_TIMEOUT))
        return false;
    m_peer = std::make_unique<QSerialPort>(peer);
    return m_peer->open(QIODevice::ReadWrite);
}

QByteArray tst_TerminalIntegration::readPeer(int bytes)
{
    QByteArray got;
    const bool arrived = QTest::qWaitFor(
        [&] {
            got += m_peer->readAll();
            return got.size() >= bytes;
        },
        ARRIVAL_TIMEOUT);
    if (!arrived)
        return got;
    // Anything beyond the expected bytes would be a fault too. They would come through socat's
    // pty with no later event to show it, so the loop runs a while.
    QTest::qWait(EXTRA_BYTES_WAIT);
    got += m_peer->readAll();
    return got;
}

void tst_TerminalIntegration::commandsTravelFromServerToAlarmUnit()
{
    QVERIFY(startSocat());
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));

    SaveIni ini;
    ini.serverPort = QString::number(server.serverPort());
    ini.enabled.fill(QStringLiteral("0"));
    ini.enabled[1] = QStringLiteral("1");
    QFile file(m_dir.filePath(QStringLiteral("Save.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.bytes());
    file.close();

    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ScriptedMessageBoxes boxes;
    FakeAdapterSource adapters;
    adapters.setRecords({{QStringLiteral("lo-test"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("255.0.0.0"), QString()}});
    FakeTrayBackend tray;
    QtSerialPortFactory ports(m_dir.path());
    IcmpPinger pinger;
    SingleInstance instance(QStringLiteral("tst_terminalintegration"));
    TerminalWindow window(adapters, &tray, ports, pinger, m_dir.path());
    QVERIFY(window.formLoad(instance));
    QCOMPARE(boxes.boxes().size(), 0);

    QElapsedTimer clock;
    clock.start();
    window.link().Cmd_NIC_Connect()->click();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), ANNOUNCE_TIMEOUT);
    QTcpSocket* unit = server.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(unit->bytesAvailable() >= 4, ANNOUNCE_TIMEOUT);
    const qint64 announcedAt = clock.elapsed();
    QCOMPARE(unit->readAll(), QByteArray::fromHex("FA010102"));
    QVERIFY2(announcedAt >= EARLIEST_ANNOUNCEMENT, qPrintable(QString::number(announcedAt)));
    QVERIFY(window.log().text().contains(QStringLiteral("◆对方IP【127.0.0.1】正常！")));

    SerialRowsView& rows = window.rows();
    QTRY_VERIFY_WITH_TIMEOUT(rows.isMarkGreen(1), PORT_OPEN_TIMEOUT);
    QVERIFY(clock.elapsed() - announcedAt >= EARLIEST_PORT_OPEN);
    QVERIFY(window.log().text().contains(QStringLiteral("◆报警器2串口号【COM2】打开成功！")));

    // One frame.
    unit->write(UNIT_2 + ALL_OFF);
    QCOMPARE(readPeer(FRAME_BYTES), ALL_OFF);

    // Two frames in one write arrive as two whole frames.
    unit->write(UNIT_2 + SOUND1_FLASH + UNIT_2 + FLASH);
    QCOMPARE(readPeer(2 * FRAME_BYTES), SOUND1_FLASH + FLASH);

    // One frame in two writes arrives whole.
    QSignalSpy arrivals(&window.link().Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(arrivals.isValid());
    const QByteArray frame = UNIT_2 + ALL_OFF;
    unit->write(frame.left(5));
    QTRY_COMPARE(arrivals.count(), 1);
    QCOMPARE(m_peer->bytesAvailable(), 0);
    unit->write(frame.mid(5));
    QCOMPARE(readPeer(FRAME_BYTES), ALL_OFF);

    // Switching off closes the unit's port and the connection.
    window.link().Cmd_NIC_Connect()->click();
    QVERIFY(!rows.isMarkGreen(1));
    QTRY_COMPARE(unit->state(), QAbstractSocket::UnconnectedState);
}

QTEST_MAIN(tst_TerminalIntegration)
#include "tst_terminalintegration.moc"
