#include "logcapture.h"
#include "rowsbench.h"
#include "terminal/qtserialportdevice.h"
#include "terminal/qtserialportfactory.h"
#include "terminal/serialportmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The descriptor this process holds open on the device at path, or -1.
int DescriptorOf(const QString& path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(name)).symLinkTarget() == path)
            return name.toInt();
    }
    return -1;
}

constexpr int SOCAT_START_TIMEOUT = 5000; // milliseconds
constexpr int ARRIVAL_TIMEOUT = 3000;     // milliseconds
// Milliseconds a held byte must stay unshown: holding it is no event that could be waited for.
constexpr int QUIET_WAIT = 200;
constexpr int SPIN_WINDOW = 1000;    // milliseconds
constexpr long SPIN_CPU_LIMIT = 250; // milliseconds of CPU time within SPIN_WINDOW
// Nine bytes. The write test overwrites the bytes at index 6 and 7 of its copies with a counter.
const QByteArray ALL_OFF = QByteArray::fromHex("0110001A0001000FD8");

long CpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// The manager's rows on real ports whose COMn links live in the given program directory.
using Rows = RowsBench<QtSerialPortFactory>;
} // namespace

// Real ports: a socat pseudo-terminal pair, COM3 in the program directory and its peer.
class tst_QtSerialPortDevice : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each data row as well as before each plain test, so every row gets
    // a new directory and a new pseudo-terminal pair.
    void init();
    void cleanup();
    void devicePathPrefersComLinks_data();
    void devicePathPrefersComLinks();
    void openFailures_data();
    void openFailures();
    void opensWithRowSettings_data();
    void opensWithRowSettings();
    void carriesFramesBothWays();
    void writesArriveWholeAndInOrder_data();
    void writesArriveWholeAndInOrder();
    void portHeldElsewhereIsInUse();
    void roundLogsAFaultOnceWithItsCause_data();
    void roundLogsAFaultOnceWithItsCause();
    void peerGoneClosesWithoutSpinningAndReopens();
    void vanishedLinkMeansUnitAbsent();

private:
    bool startSocat();
    bool openPeer();
    // What the peer end receives, once at least count bytes came or the wait ran out.
    QByteArray readPeer(qsizetype count);
    QString com3() const { return m_dir->filePath(QStringLiteral("COM3")); }

    // Members are destroyed in reverse order, so the peer port goes first and the directory last,
    // the same order cleanup() uses.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QSerialPort> m_peer;
};

// Gathers the bytes in pieces, since one read may return only part of a frame. A timeout is not
// reported here: the caller gets a shorter array and its comparison fails. More than count bytes
// can come back if they arrive in the same read.
QByteArray tst_QtSerialPortDevice::readPeer(qsizetype count)
{
    QByteArray arrived;
    (void)QTest::qWaitFor(
        [&] {
            arrived += m_peer->readAll();
            return arrived.size() >= count;
        },
        ARRIVAL_TIMEOUT);
    return arrived;
}

void tst_QtSerialPortDevice::init()
{
    // The order matters: socat puts its links into the directory, and the peer can be opened only
    // once its link exists.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(startSocat());
    QVERIFY(openPeer());
}

void tst_QtSerialPortDevice::cleanup()
{
    // The port is closed before its pseudo-terminal disappears, socat is waited for so that no
    // process outlives the test, and only then does the directory, with the links in it, get
    // deleted.
    m_peer.reset();
    if (m_socat) {
        m_socat->kill();
        m_socat->waitForFinished(SOCAT_START_TIMEOUT);
        m_socat.reset();
    }
    m_dir.reset();
}

// Also called in the middle of a test to bring the device back. The earlier socat must have
// finished by then, because m_socat is replaced here.
bool tst_QtSerialPortDevice::startSocat()
{
    const QString peer = m_dir->filePath(QStringLiteral("peer"));
    // A killed socat leaves its links behind.
    QFile::remove(com3());
    QFile::remove(peer);
    m_socat = std::make_unique<QProcess>();
    m_socat->setProcessChannelMode(QProcess::MergedChannels);
    // Raw mode passes every byte through unchanged, with no line editing or newline translation,
    // and echo=0 keeps a side from sending back what it receives.
    m_socat->start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                             QStringLiteral("pty,raw,echo=0,link=") + com3(),
                                             QStringLiteral("pty,raw,echo=0,link=") + peer});
    if (!m_socat->waitForStarted(SOCAT_START_TIMEOUT))
        return false;
    // A started process has not necessarily made its links yet. QFile::exists() follows a link, so
    // this holds only once both links lead to existing pseudo-terminals.
    return QTest::qWaitFor([&] { return QFile::exists(com3()) && QFile::exists(peer); },
                           SOCAT_START_TIMEOUT);
}

bool tst_QtSerialPortDevice::openPeer()
{
    m_peer = std::make_unique<QSerialPort>(m_dir->filePath(QStringLiteral("peer")));
    return m_peer->open(QIODevice::ReadWrite);
}

void tst_QtSerialPortDevice::devicePathPrefersComLinks_data()
{
    QTest::addColumn<int>("portNumber");
    QTest::addColumn<bool>("linkedBefore");
    QTest::addColumn<QString>("expected"); // relative: in the program directory
    QTest::newRow("link present") << 3 << false << "COM3";
    QTest::newRow("dangling link") << 5 << false << "COM5";
    // Without a link, COMn falls back to the system port numbered one lower, so 4 becomes ttyS3.
    QTest::newRow("no link") << 4 << false << "/dev/ttyS3";
    // The same missing link gives a different answer once the port was opened through it: the path
    // stays at COM4 and does not slip over to the system port.
    QTest::newRow("vanished link of a port opened through it") << 4 << true << "COM4";
}

void tst_QtSerialPortDevice::devicePathPrefersComLinks()
{
    QFETCH(int, portNumber);
    QFETCH(bool, linkedBefore);
    QFETCH(QString, expected);
    // The target is never created. A link can be made without one, which gives COM5 the look of an
    // unplugged device.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")),
                        m_dir->filePath(QStringLiteral("COM5"))));
    const QString path = QtSerialPortDevice::devicePath(m_dir->path(), portNumber, linkedBefore);
    QCOMPARE(path, expected.startsWith(QLatin1Char('/')) ? expected : m_dir->filePath(expected));
}

void tst_QtSerialPortDevice::openFailures_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<int>("errorClass");
    QTest::newRow("missing device") << "250"
                                    << "9600" << 1;
    QTest::newRow("unplugged device behind its link") << "5"
                                                      << "9600" << 1;
    // A COM3 link does exist, yet the port text has to be the bare number.
    QTest::newRow("no number") << "COM3"
                               << "9600" << 1;
    QTest::newRow("not a serial line") << "7"
                                       << "9600" << 4;
    // The rate rows use port 3, which can be opened, so the failure can come only from the rate.
    QTest::newRow("letters as rate") << "3"
                                     << "abc" << 4;
    QTest::newRow("empty rate") << "3"
                                << "" << 4;
    QTest::newRow("zero rate") << "3"
                               << "0" << 4;
}

void tst_QtSerialPortDevice::openFailures()
{
    QFETCH(QString, portText);
    QFETCH(QString, rateText);
    QFETCH(int, errorClass);
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")),
                        m_dir->filePath(QStringLiteral("COM5"))));
    // An ordinary file under a port's name: it exists and can be opened, but it has no terminal
    // settings to change.
    QFile plain(m_dir->filePath(QStringLiteral("COM7")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    Rows rows(m_dir->path());
    rows.useRow(0, portText, rateText);
    QCOMPARE(int(rows.manager.Comm_Open(0)), errorClass);
    QVERIFY(!rows.manager.isMarkGreen(0));
    QVERIFY(!rows.manager.MSComm(0)->isOpen());
}

void tst_QtSerialPortDevice::opensWithRowSettings_data()
{
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<int>("speed");
    // The termios constants are used because cfgetospeed() reports the speed in that form.
    QTest::newRow("9600") << "9600" << int(B9600);
    QTest::newRow("4800") << "4800" << int(B4800);
    QTest::newRow("38400") << "38400" << int(B38400);
}

void tst_QtSerialPortDevice::opensWithRowSettings()
{
    QFETCH(QString, rateText);
    QFETCH(int, speed);
    Rows rows(m_dir->path());
    rows.useRow(0, QStringLiteral("3"), rateText);
    QCOMPARE(rows.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    QVERIFY(rows.manager.isMarkGreen(0));
    QVERIFY(rows.manager.MSComm(0)->isOpen());

    // What the line itself was set to: the rate, no parity, 8 data bits, 1 stop bit, no
    // handshaking.
    // The port holds the line exclusively (only root may open it again): read the settings
    // through the terminal's own descriptor.
    const int fd = DescriptorOf(QFileInfo(com3()).canonicalFilePath());
    QVERIFY2(fd >= 0, "the terminal holds no descriptor of COM3's pseudo-terminal");
    termios line{};
    QCOMPARE(tcgetattr(fd, &line), 0);
    QCOMPARE(int(cfgetospeed(&line)), speed);
    QCOMPARE(int(line.c_cflag & CSIZE), int(CS8));
    QCOMPARE(int(line.c_cflag & (PARENB | CSTOPB | CRTSCTS)), 0);
    QCOMPARE(int(line.c_iflag & (IXON | IXOFF)), 0);
}

void tst_QtSerialPortDevice::carriesFramesBothWays()
{
    Rows rows(m_dir->path());
    rows.useRow(0, QStringLiteral("3"));
    QCOMPARE(rows.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);

    // The text is hexadecimal and the peer must see the decoded bytes: 18 digits become the 9
    // bytes of ALL_OFF.
    rows.manager.setSendText(QStringLiteral("0110001A0001000FD8"));
    rows.manager.Comm_Data_Send(0);
    QCOMPARE(readPeer(ALL_OFF.size()), ALL_OFF);

    m_peer->write(QByteArray::fromHex("010AFF"));
    QTRY_COMPARE_WITH_TIMEOUT(rows.manager.revData(), QStringLiteral("010AFF"), ARRIVAL_TIMEOUT);
    // A lone byte waits until the next one comes.
    m_peer->write(QByteArray::fromHex("7E"));
    // The byte has to leave the peer first; otherwise the quiet wait could pass merely because
    // nothing had been sent.
    QVERIFY(m_peer->waitForBytesWritten(ARRIVAL_TIMEOUT));
    QTest::qWait(QUIET_WAIT);
    QCOMPARE(rows.manager.revData(), QStringLiteral("010AFF"));
    m_peer->write(QByteArray::fromHex("10"));
    // The held byte 7E shows up together with 10, in order, appended to what was received before.
    QTRY_COMPARE_WITH_TIMEOUT(rows.manager.revData(), QStringLiteral("010AFF7E10"),
                              ARRIVAL_TIMEOUT);
}

void tst_QtSerialPortDevice::writesArriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("flushEach");
    QTest::addColumn<bool>("flushAtEnd");
    // 9 bytes a frame: 8 000 frames are more than the line's buffers take at once, so part of
    // them goes through the port's own buffer behind the bytes written straight.
    QTest::newRow("one frame, flushed") << 1 << true << false;
    QTest::newRow("frames of one read, one flush") << 50 << false << true;
    QTest::newRow("never flushed: out with the event loop") << 20 << false << false;
    QTest::newRow("more than the line takes, one flush") << 8000 << false << true;
    QTest::newRow("more than the line takes, flushed each") << 8000 << true << false;
}

void tst_QtSerialPortDevice::writesArriveWholeAndInOrder()
{
    QFETCH(int, frames);
    QFETCH(bool, flushEach);
    QFETCH(bool, flushAtEnd);
    QtSerialPortDevice port(m_dir->path());
    QCOMPARE(port.open(QStringLiteral("9600,n,8,1"), 3), SerialPort::OpenError::None);
    QByteArray expected;
    for (int k = 0; k < frames; ++k) {
        QByteArray frame = ALL_OFF;
        frame[6] = char(k & 0xFF); // a running number shows loss and reordering
        frame[7] = char((k >> 8) & 0xFF);
        QCOMPARE(port.write(frame), qint64(frame.size()));
        if (flushEach)
            port.flush();
        expected += frame;
    }
    if (flushAtEnd)
        port.flush();
    QByteArray arrived;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     arrived += m_peer->readAll();
                     return arrived.size() >= expected.size();
                 },
                 ARRIVAL_TIMEOUT * 3),
             qPrintable(QString::number(arrived.size())));
    // Nothing more: a write of another kind after them comes right behind the last.
    const QByteArray marker = QByteArray::fromHex("0110001B0001FFFFFF");
    QCOMPARE(port.write(marker), qint64(marker.size()));
    port.flush();
    QVERIFY(QTest::qWaitFor(
        [&] {
            arrived += m_peer->readAll();
            return arrived.size() >= expected.size() + marker.size();
        },
        ARRIVAL_TIMEOUT * 3));
    QCOMPARE(arrived.size(), expected.size() + marker.size());
    QVERIFY(arrived == expected + marker);
}

void tst_QtSerialPortDevice::portHeldElsewhereIsInUse()
{
    QSerialPort other(com3());
    QVERIFY(other.open(QIODevice::ReadWrite));
    Rows rows(m_dir->path());
    rows.useRow(0, QStringLiteral("3"));
    QCOMPARE(rows.manager.Comm_Open(0), SerialPortManager::CLASS_IN_USE);
    QVERIFY(!rows.manager.isMarkGreen(0));
    // The refused attempt must leave the holder's port untouched.
    QVERIFY(other.isOpen());

    other.close();
    // A refusal is not remembered: the same row opens as soon as the other holder lets go.
    QCOMPARE(rows.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    // Asked again while open: it is working, the port is left as it is.
    QCOMPARE(rows.manager.Comm_Open(0), SerialPortManager::CLASS_WORKING);
    QVERIFY(rows.manager.isMarkGreen(0));
    QVERIFY(rows.manager.MSComm(0)->isOpen());
    // A second row on the same port is refused while the first holds it.
    rows.useRow(1, QStringLiteral("3"));
    QCOMPARE(rows.manager.Comm_Open(1), SerialPortManager::CLASS_IN_USE);
}

void tst_QtSerialPortDevice::roundLogsAFaultOnceWithItsCause_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("paneLine"); // every round, as the pane has always shown it
    // The lasting log's one warning; %1 the directory, %2 the pseudo-terminal.
    QTest::addColumn<QString>("warning");
    QTest::newRow("held by another port object")
        << "3" << QStringLiteral("◆报警器1串口号【COM3】已被占用，请使用其它的端口号！")
        << QStringLiteral("unit 1 on COM3 cannot be opened: %1/COM3 -> %2 at 9600 baud: "
                          "Permission error while locking the device");
    QTest::newRow("unplugged device behind its link")
        << "5" << QStringLiteral("◆报警器1串口号【COM5】无效的串口号，请选择其它的端口号！")
        << QStringLiteral("unit 1 on COM5 cannot be opened: %1/COM5 -> (missing) at 9600 baud: "
                          "No such file or directory");
}

void tst_QtSerialPortDevice::roundLogsAFaultOnceWithItsCause()
{
    QFETCH(QString, portText);
    QFETCH(QString, paneLine);
    QFETCH(QString, warning);
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")),
                        m_dir->filePath(QStringLiteral("COM5"))));
    // Taken while socat runs, as the log names the pseudo-terminal itself and not the link.
    const QString device = QFileInfo(com3()).canonicalFilePath();
    auto other = std::make_unique<QSerialPort>(com3());
    QVERIFY(other->open(QIODevice::ReadWrite));
    Rows rows(m_dir->path());
    rows.useRow(0, portText);
    LogCapture messages("quillon.terminal.serial");
    for (int round = 0; round < 3; ++round)
        rows.manager.Tmr_Com_Round_Timer();
    // Three rounds give three identical pane lines but, as checked next, a single warning in the
    // log.
    QCOMPARE(rows.lines, QStringList(3, paneLine));
    const QStringList warnings = messages.at(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    const QString expected = QString(warning)
                                 .replace(QStringLiteral("%1"), m_dir->path())
                                 .replace(QStringLiteral("%2"), device);
    QCOMPARE(warnings.constFirst(), expected);

    // Once the fault is gone the port opens, with a line naming device and rate, once.
    other.reset();
    // QFile::link() does not replace an existing name, so the dangling link goes first. COM5 then
    // leads to the pseudo-terminal of COM3, which lets both data rows end with a successful open.
    QFile::remove(m_dir->filePath(QStringLiteral("COM5")));
    QVERIFY(QFile::link(device, m_dir->filePath(QStringLiteral("COM5"))));
    rows.manager.Tmr_Com_Round_Timer();
    // The second round finds the port already open and must not log the opening again.
    rows.manager.Tmr_Com_Round_Timer();
    QVERIFY(rows.manager.isMarkGreen(0));
    QCOMPARE(messages.at(QtWarningMsg).size(), 1);
    const QString opened = QStringLiteral("unit 1 on COM%1 open: %2/COM%1 -> %3 at 9600 baud, "
                                          "the fault has cleared")
                               .arg(portText, m_dir->path(), device);
    QCOMPARE(messages.at(QtInfoMsg).filter(QStringLiteral(" open: ")), QStringList{opened});
}

void tst_QtSerialPortDevice::peerGoneClosesWithoutSpinningAndReopens()
{
    Rows rows(m_dir->path());
    rows.useRow(0, QStringLiteral("3"));
    rows.manager.Tmr_Com_Round_Timer();
    QCOMPARE(rows.lastLogLine(), QStringLiteral("◆报警器1串口号【COM3】打开成功！"));
    QVERIFY(rows.manager.isMarkGreen(0));

    m_peer.reset();
    m_socat->kill();
    QVERIFY(m_socat->waitForFinished(SOCAT_START_TIMEOUT));
    QTRY_VERIFY_WITH_TIMEOUT(!rows.manager.MSComm(0)->isOpen(), ARRIVAL_TIMEOUT);
    QVERIFY(!rows.manager.isMarkGreen(0));

    const long before = CpuMilliseconds();
    QTest::qWait(SPIN_WINDOW);
    const long spent = CpuMilliseconds() - before;
    QVERIFY2(spent < SPIN_CPU_LIMIT, qPrintable(QStringLiteral("%1 ms of CPU").arg(spent)));

    // While the device is away the timer reports it; once back, it opens it again. The link is
    // pointed away as an unplugged device's link would be: the pty's number may serve another.
    QVERIFY(QFile::remove(com3()));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")), com3()));
    rows.manager.Tmr_Com_Round_Timer();
    QCOMPARE(rows.lastLogLine(),
             QStringLiteral("◆报警器1串口号【COM3】无效的串口号，请选择其它的端口号！"));
    QVERIFY(startSocat());
    QVERIFY(openPeer());
    rows.manager.Tmr_Com_Round_Timer();
    QCOMPARE(rows.lastLogLine(), QStringLiteral("◆报警器1串口号【COM3】打开成功！"));
    QVERIFY(rows.manager.isMarkGreen(0));

    rows.manager.setSendText(QString::fromLatin1(ALL_OFF.toHex()));
    rows.manager.Comm_Data_Send(0);
    QCOMPARE(readPeer(ALL_OFF.size()), ALL_OFF);
}

void tst_QtSerialPortDevice::vanishedLinkMeansUnitAbsent()
{
    // COM1 stands for the pty, so that the system port of the fallback is /dev/ttyS0, a device
    // most machines have.
    const QString com1 = m_dir->filePath(QStringLiteral("COM1"));
    // Links straight to the pseudo-terminal rather than through COM3, so COM1 does not depend on
    // the other link.
    QVERIFY(QFile::link(QFile::symLinkTarget(com3()), com1));
    Rows rows(m_dir->path());
    rows.useRow(0, QStringLiteral("1"));
    rows.manager.Tmr_Com_Round_Timer();
    QCOMPARE(rows.lastLogLine(), QStringLiteral("◆报警器1串口号【COM1】打开成功！"));
    // The pointer is kept across the unplugging and the rounds below, which relies on the row
    // keeping the same device object.
    auto* device = qobject_cast<QtSerialPortDevice*>(rows.manager.MSComm(0));
    QVERIFY(device);

    // The unit is unplugged: its device goes and so does its link.
    m_peer.reset();
    m_socat->kill();
    QVERIFY(m_socat->waitForFinished(SOCAT_START_TIMEOUT));
    QTRY_VERIFY_WITH_TIMEOUT(!device->isOpen(), ARRIVAL_TIMEOUT);
    // Here the link itself is gone, whereas peerGoneClosesWithoutSpinningAndReopens() leaves a
    // dangling one.
    QVERIFY(QFile::remove(com1));
    const QString absent =
        QStringLiteral("◆报警器1串口号【COM1】无效的串口号，请选择其它的端口号！");
    for (int round = 1; round <= 2; ++round) {
        rows.manager.Tmr_Com_Round_Timer();
        QCOMPARE(rows.lastLogLine(), absent);
        // One such line per round, so the count equals the round number.
        QCOMPARE(rows.lines.count(absent), round);
        QVERIFY(!rows.manager.isMarkGreen(0));
        QVERIFY(!device->isOpen());
        // The name still being the link's path shows that the round did not turn to /dev/ttyS0.
        QCOMPARE(device->portName(), com1);
    }

    // The link is back: the next round opens the unit through it.
    QVERIFY(startSocat());
    QVERIFY(openPeer());
    // The restarted socat may have been given another pseudo-terminal number, so COM1 is linked
    // afresh from the new target of COM3.
    QVERIFY(QFile::link(QFile::symLinkTarget(com3()), com1));
    rows.manager.Tmr_Com_Round_Timer();
    QCOMPARE(rows.lastLogLine(), QStringLiteral("◆报警器1串口号【COM1】打开成功！"));
    QVERIFY(rows.manager.isMarkGreen(0));
    QVERIFY(rows.manager.Comm_Data_Send(0, QString::fromLatin1(ALL_OFF.toHex())));
    QCOMPARE(readPeer(ALL_OFF.size()), ALL_OFF);

    // A port that never had a link keeps to the system port.
    QtSerialPortDevice unlinked(m_dir->path());
    QCOMPARE(unlinked.open(QStringLiteral("9600,n,8,1"), 250), SerialPort::OpenError::InvalidPort);
    QCOMPARE(unlinked.portName(), QStringLiteral("ttyS249")); // Qt leaves /dev/ out
}

// Provides an event loop without a graphical environment, which is enough for serial ports and
// processes.
QTEST_GUILESS_MAIN(tst_QtSerialPortDevice)
#include "tst_qtserialportdevice.moc"
