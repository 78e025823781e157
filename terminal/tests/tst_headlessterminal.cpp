#include "program.h"
#include "saveini.h"
#include "singleinstance.h"
#include "terminal/ipping.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {
constexpr int START_TIMEOUT = 5000;     // milliseconds
constexpr int ANNOUNCE_TIMEOUT = 8000;  // milliseconds; the sequence takes about 3 s
// Covers one whole round of the 5 s timer with 4 s to spare, but not two rounds.
constexpr int PORT_OPEN_TIMEOUT = 9000; // milliseconds; the serial-port timer takes 5 s
constexpr int ARRIVAL_TIMEOUT = 3000;   // milliseconds
constexpr int END_TIMEOUT = 5000;       // milliseconds
constexpr int ANNOUNCE_BYTES = 4;
constexpr int FRAME_BYTES = 9;
// What a terminal sends first on a new connection when unit 2 is the one enabled, as configBytes
// sets it.
const QByteArray ANNOUNCE_UNIT_2 = QByteArray::fromHex("FA010102");
const QByteArray FLASH = QByteArray::fromHex("0110001A0001028E19");
const QByteArray ALL_OFF = QByteArray::fromHex("0110001A0001000FD8");
// Goes before a frame on the server's side and is taken off by the terminal: of the 3 + 9 = 12
// bytes sent, the unit receives the last 9.
const QByteArray UNIT_2 = QByteArray::fromHex("FA0102");
const QString PROGRAM = QStringLiteral(QUILLON_TERMINAL_PROGRAM);
// Searched for in the program's output as UTF-8, so it has to match the logged line character for
// character.
const QString PORT_OPENED = QStringLiteral("◆报警器2串口号【COM2】打开成功！");
// Has to be the name the program itself locks under. With another one, sigtermEndsCleanly would
// look at a lock path that the program never used.
const QString INSTANCE_NAME = QStringLiteral("quillon_terminal");
} // namespace

// The program itself with --headless: no display, a loopback server, a pseudo-terminal as
// alarm unit 2, the real ping and the real timers.
class tst_HeadlessTerminal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void missingConfigurationEndsWithConfigStatus();
    void refusedServerAddressEndsWithConfigStatus_data();
    void refusedServerAddressEndsWithConfigStatus();
    void forwardsAndComesBackAfterTheServer();
    void missingKeyIsLoggedAndAborted();
    void secondCopyEndsWithTwo();
    void sigtermEndsCleanly();
    void sighupReadsTheConfigurationAgain_data();
    void sighupReadsTheConfigurationAgain();
    void connectSwitchesTheWindowOn();
    void testsAUnitWithoutADisplay_data();
    void testsAUnitWithoutADisplay();
    void testIsRefusedBesideARunningCopy();
    void windowEndsOnStopSignals_data();
    void windowEndsOnStopSignals();

private:
    bool pingAllowed() const;
    bool startSocat();
    void writeConfig(const QByteArray& bytes);
    QByteArray configBytes(const QStringList& without = {}) const;
    // platform empty: no display and no platform plugin named.
    std::unique_ptr<QProcess> startTerminal(const QStringList& arguments,
                                            const QString& platform = QString());
    QTcpSocket* awaitAnnouncement();
    // The window on the offscreen platform, on the test's configuration and switched on by
    // --connect alone: the server's end of its connection once it announced, or null.
    QTcpSocket* startConnectedWindow();
    // The headless terminal on the test's configuration, announced as unit 2's terminal and with
    // that unit's port open: the server's end of its connection, or null with *error set. What
    // the terminal printed so far is in *log.
    QTcpSocket* startForwarding(QByteArray* log, QString* error);
    QByteArray readPeer(int bytes);

    // One directory serves the whole run, so terminal.ini and the links COM2 and peer of an
    // earlier test are still there when the next one starts.
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QTcpServer m_server;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QSerialPort> m_peer;
    std::unique_ptr<QProcess> m_terminal;
};

void tst_HeadlessTerminal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtime.isValid());
    // The XDG specification wants the runtime directory open to its owner alone, and Qt checks for
    // that.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program's lock and this test's look-up of it in the same place.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    QVERIFY(QFile::exists(PROGRAM));
}

// Runs after each test and each data row, also when a check failed half-way, so whatever a test
// left running ends here. The terminal goes first, so that it does not see its serial line vanish
// while it still runs. It is killed, not asked to end, because a hanging program must not hold up
// the next test.
void tst_HeadlessTerminal::cleanup()
{
    if (m_terminal) {
        m_terminal->kill();
        m_terminal->waitForFinished(END_TIMEOUT);
        m_terminal.reset();
    }
    m_peer.reset();
    if (m_socat) {
        m_socat->kill();
        m_socat->waitForFinished(START_TIMEOUT);
        m_socat.reset();
    }
    m_server.close();
}

// The terminal pings the server before it connects, so without an ICMP socket no announcement
// would ever come. Tests that need the connection ask here first and are skipped, not failed.
bool tst_HeadlessTerminal::pingAllowed() const
{
    return IP_Ping::AvailableChannel() != IP_Ping::Channel::None;
}

// Makes two pseudo-terminals joined back to back by socat: the terminal opens COM2, beside its
// configuration file, and the test opens peer as if it were the unit. False when socat does not
// start, a link does not appear in time or the peer does not open.
bool tst_HeadlessTerminal::startSocat()
{
    const QString com2 = m_dir.filePath(QStringLiteral("COM2"));
    const QString peer = m_dir.filePath(QStringLiteral("peer"));
    // Links left by an earlier test have to go, or the wait below could take them for the new
    // pair.
    QFile::remove(com2);
    QFile::remove(peer);
    m_socat = std::make_unique<QProcess>();
    m_socat->setProcessChannelMode(QProcess::MergedChannels);
    // With raw and echo=0 the bytes pass through unchanged and are not sent back, so what the test
    // reads from the peer is what the terminal wrote.
    m_socat->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + com2,
                                             QStringLiteral("pty,raw,echo=0,link=") + peer});
    if (!m_socat->waitForStarted(START_TIMEOUT))
        return false;
    // A started process has not necessarily made its links yet, so their appearance is awaited
    // separately.
    if (!QTest::qWaitFor([&] { return QFile::exists(com2) && QFile::exists(peer); }, START_TIMEOUT))
        return false;
    m_peer = std::make_unique<QSerialPort>(peer);
    return m_peer->open(QIODevice::ReadWrite);
}

// A configuration with unit 2 alone enabled and the test server's present port. Lines that begin
// with an entry of without are left out; an entry should include the equals sign, as "Developer="
// does, so that it does not match a longer key too.
QByteArray tst_HeadlessTerminal::configBytes(const QStringList& without) const
{
    SaveIni ini;
    // serverPort() is 0 while the server is not listening, which suits the --test runs, where no
    // server is started.
    ini.serverPort = QString::number(m_server.serverPort());
    ini.enabled.fill(QStringLiteral("0"));
    // The list counts from 0, so index 1 is unit 2.
    ini.enabled[1] = QStringLiteral("1");
    if (without.isEmpty())
        return ini.bytes();
    QStringList lines = ini.lines();
    for (const QString& key : without) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&key](const QString& line) { return line.startsWith(key); }),
                    lines.end());
    }
    // GBK is not among the encodings built into QStringEncoder; it is there when Qt was built with
    // a converter library such as ICU.
    QStringEncoder gbk("GBK");
    return gbk.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// QVERIFY returns from this function alone, so after a failure the calling test still goes on,
// though marked as failed. The file is closed on return, so its bytes are written out before the
// caller starts or signals the program.
void tst_HeadlessTerminal::writeConfig(const QByteArray& bytes)
{
    QFile file(m_dir.filePath(QStringLiteral("terminal.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Starts the program in an environment of its own, with standard output and standard error merged
// into one stream for readAll. The process is returned even if it did not start; callers notice by
// the missing exit or announcement. Whoever holds the result owns it, and destroying a QProcess
// kills a program that still runs.
std::unique_ptr<QProcess> tst_HeadlessTerminal::startTerminal(const QStringList& arguments,
                                                              const QString& platform)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind, and no platform plugin named either.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // The same directory as in the test's own environment, so that copies started by different
    // tests and the look-up of the lock meet in one place.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(PROGRAM, arguments);
    process->waitForStarted(START_TIMEOUT);
    return process;
}

// Waits up to 8 s for a connection and then up to 8 s for its first four bytes. These stay unread,
// so the caller can compare them. Each call takes the next waiting connection, which is how a test
// gets hold of a reconnect. The socket belongs to m_server and must not be deleted by the caller.
QTcpSocket* tst_HeadlessTerminal::awaitAnnouncement()
{
    if (!QTest::qWaitFor([this] { return m_server.hasPendingConnections(); }, ANNOUNCE_TIMEOUT))
        return nullptr;
    QTcpSocket* unit = m_server.nextPendingConnection();
    if (!QTest::qWaitFor([unit] { return unit->bytesAvailable() >= ANNOUNCE_BYTES; },
                         ANNOUNCE_TIMEOUT))
        return nullptr;
    return unit;
}

QTcpSocket* tst_HeadlessTerminal::startConnectedWindow()
{
    // Listening comes before configBytes, which writes the port chosen here into the file.
    if (!m_server.listen(QHostAddress::LocalHost))
        return nullptr;
    writeConfig(configBytes());
    m_terminal = startTerminal({QStringLiteral("--connect"), QStringLiteral("--config"),
                                m_dir.filePath(QStringLiteral("terminal.ini"))},
                               QStringLiteral("offscreen"));
    return awaitAnnouncement();
}

// Each step builds on the one before: the pseudo-terminal must exist when the program tries its
// ports, and the server must listen before its port is written. Failures come back as text,
// because a QVERIFY in here would end this helper and not the test.
QTcpSocket* tst_HeadlessTerminal::startForwarding(QByteArray* log, QString* error)
{
    if (!startSocat()) {
        *error = QStringLiteral("socat did not make the unit's pseudo-terminal");
        return nullptr;
    }
    if (!m_server.listen(QHostAddress::LocalHost)) {
        *error = QStringLiteral("the test server does not listen: ") + m_server.errorString();
        return nullptr;
    }
    writeConfig(configBytes());
    m_terminal = startTerminal({QStringLiteral("--headless"), QStringLiteral("--config"),
                                m_dir.filePath(QStringLiteral("terminal.ini"))});
    QTcpSocket* unit = awaitAnnouncement();
    if (!unit) {
        *error =
            QStringLiteral("no announcement: ") + QString::fromLocal8Bit(m_terminal->readAll());
        return nullptr;
    }
    // Reading the four bytes takes them off the stream, so what a test reads from the socket later
    // comes after the announcement.
    const QByteArray announcement = unit->read(ANNOUNCE_BYTES);
    if (announcement != ANNOUNCE_UNIT_2) {
        *error = QStringLiteral("announced ") + QString::fromLatin1(announcement.toHex());
        return nullptr;
    }
    // The pieces are gathered in *log and the whole is searched each time, since the line may
    // arrive split over two reads. Without this wait a command could reach the terminal before the
    // port is open.
    if (!QTest::qWaitFor(
            [&] { return (*log += m_terminal->readAll()).contains(PORT_OPENED.toUtf8()); },
            PORT_OPEN_TIMEOUT)) {
        *error = QStringLiteral("unit 2's port did not open: ") + QString::fromLocal8Bit(*log);
        return nullptr;
    }
    return unit;
}

// Returns as soon as at least the asked number of bytes is there, or what came within 3 s. Bytes
// beyond that number are kept in the result, so a frame that is too long fails the comparison as
// well.
QByteArray tst_HeadlessTerminal::readPeer(int bytes)
{
    QByteArray got;
    // Whatever came: the caller compares it, so too few bytes show as a difference.
    const bool whole = QTest::qWaitFor(
        [&] {
            got += m_peer->readAll();
            return got.size() >= bytes;
        },
        ARRIVAL_TIMEOUT);
    Q_UNUSED(whole);
    return got;
}

void tst_HeadlessTerminal::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("--version") << "--version"
                               << QStringList{QStringLiteral("quillon_terminal ") + VersionText()};
    QTest::newRow("--help") << "--help"
                            << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                                           QStringLiteral("--connect"),
                                           QStringLiteral("--version")};
}

// A Qt program that sets up its graphics without a display aborts, so the normal exit shows that
// these options are answered before that point.
void tst_HeadlessTerminal::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, expected);
    m_terminal = startTerminal({option});
    QVERIFY(m_terminal->waitForFinished(END_TIMEOUT));
    QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_terminal->exitCode(), 0);
    const QString output = QString::fromLocal8Bit(m_terminal->readAll());
    for (const QString& text : expected)
        QVERIFY2(output.contains(text), qPrintable(output));
}

void tst_HeadlessTerminal::missingConfigurationEndsWithConfigStatus()
{
    const QString missing = m_dir.filePath(QStringLiteral("nothing-here.ini"));
    m_terminal = startTerminal({QStringLiteral("--headless"), QStringLiteral("--config"), missing});
    QVERIFY(m_terminal->waitForFinished(END_TIMEOUT));
    QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_terminal->exitCode(), 78); // EX_CONFIG: a restart would find it the same
    const QString output = QString::fromLocal8Bit(m_terminal->readAll());
    QVERIFY2(output.contains(missing) && output.contains(QStringLiteral("not found")),
             qPrintable(output));
}

void tst_HeadlessTerminal::refusedServerAddressEndsWithConfigStatus_data()
{
    // Addresses the window's field refuses, and a mark that hides [System] from the window.
    QTest::addColumn<QString>("serverIp");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QStringList>("named"); // in the message on standard error
    QTest::newRow("part above 255")
        << "999.1.1.1" << false
        << QStringList{QStringLiteral("Server_IP=999.1.1.1"), QStringLiteral("溢出")};
    QTest::newRow("two dots") << "127.0.0" << false
                              << QStringList{QStringLiteral("Server_IP=127.0.0"),
                                             QStringLiteral("Ip 地址格式错误")};
    QTest::newRow("letters") << "127.0.0.x" << false
                             << QStringList{QStringLiteral("Server_IP=127.0.0.x"),
                                            QStringLiteral("类型不匹配")};
    QTest::newRow("UTF-8 mark before [System]")
        << "127.0.0.1" << true
        << QStringList{QStringLiteral("byte order mark"), QStringLiteral("Server_IP")};
}

void tst_HeadlessTerminal::refusedServerAddressEndsWithConfigStatus()
{
    QFETCH(QString, serverIp);
    QFETCH(bool, mark);
    QFETCH(QStringList, named);
    SaveIni ini;
    ini.serverIp = serverIp;
    ini.serverPort = QStringLiteral("1"); // never reached: the start refuses first
    ini.enabled.fill(QStringLiteral("0"));
    ini.enabled[1] = QStringLiteral("1");
    writeConfig((mark ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray()) + ini.bytes());
    const QString path = m_dir.filePath(QStringLiteral("terminal.ini"));
    m_terminal = startTerminal({QStringLiteral("--headless"), QStringLiteral("--config"), path});
    QVERIFY(m_terminal->waitForFinished(END_TIMEOUT));
    QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_terminal->exitCode(), 78);
    const QString output = QString::fromLocal8Bit(m_terminal->readAll());
    QVERIFY2(output.contains(path), qPrintable(output));
    for (const QString& text : std::as_const(named))
        QVERIFY2(output.contains(text), qPrintable(output));
    // Refused before the link was switched on.
    QVERIFY2(!output.contains(QStringLiteral("◆正在联接")), qPrintable(output));
}

// Follows one command from the server to the unit, then drops the connection and follows another
// over the new one.
void tst_HeadlessTerminal::forwardsAndComesBackAfterTheServer()
{
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QByteArray log;
    QString error;
    QTcpSocket* unit = startForwarding(&log, &error);
    QVERIFY2(unit, qPrintable(error));
    unit->write(UNIT_2 + ALL_OFF);
    QCOMPARE(readPeer(FRAME_BYTES), ALL_OFF);

    // The server drops the connection; the terminal comes back by itself and announces again.
    unit->disconnectFromHost();
    QTcpSocket* again = awaitAnnouncement();
    QVERIFY(again);
    QCOMPARE(again->read(ANNOUNCE_BYTES), ANNOUNCE_UNIT_2);
    // A different frame from the first, so a late copy of that one cannot pass for it. The test
    // does not wait for the port to open again: the unit has to be reachable as soon as the
    // terminal has announced itself.
    again->write(UNIT_2 + FLASH);
    QCOMPARE(readPeer(FRAME_BYTES), FLASH);
    QCOMPARE(m_terminal->state(), QProcess::Running);
}

// Takes the Developer line out of the file and expects the start to go on. The announcement proves
// that it did; the output must name the key, the file and the choice "Abort".
void tst_HeadlessTerminal::missingKeyIsLoggedAndAborted()
{
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    writeConfig(configBytes({QStringLiteral("Developer=")}));
    const QString path = m_dir.filePath(QStringLiteral("terminal.ini"));
    m_terminal = startTerminal({QStringLiteral("--headless"), QStringLiteral("--config"), path});
    // Where the window would ask, the key and the file are logged and the program goes on.
    QTcpSocket* unit = awaitAnnouncement();
    QVERIFY(unit);
    QCOMPARE(unit->read(ANNOUNCE_BYTES), ANNOUNCE_UNIT_2);
    const QString log = QString::fromUtf8(m_terminal->readAll());
    QVERIFY2(log.contains(QStringLiteral("Developer")) && log.contains(path), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Abort")), qPrintable(log));
}

void tst_HeadlessTerminal::secondCopyEndsWithTwo()
{
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    writeConfig(configBytes());
    const QStringList arguments = {QStringLiteral("--headless"), QStringLiteral("--config"),
                                   m_dir.filePath(QStringLiteral("terminal.ini"))};
    m_terminal = startTerminal(arguments);
    // The first copy has to be up and hold the lock before the second starts, or either of them
    // might be the one refused.
    QVERIFY(awaitAnnouncement());
    const std::unique_ptr<QProcess> second = startTerminal(arguments);
    QVERIFY(second->waitForFinished(END_TIMEOUT));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    // Code 2 stands for a copy already running, apart from the 1 of a configuration that is
    // missing or refused.
    QCOMPARE(second->exitCode(), 2);
    QCOMPARE(m_terminal->state(), QProcess::Running);
    // The lock is the file's: a terminal on a configuration of its own runs beside the first.
    QTemporaryDir otherDir;
    QVERIFY(otherDir.isValid());
    const QString otherConfig = otherDir.filePath(QStringLiteral("Save.ini"));
    // The copied file names the same server port, so this terminal reports to m_server as well.
    // The first one's connection has already been taken, so a connection waiting there now shows
    // that the other is running.
    QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("terminal.ini")), otherConfig));
    const std::unique_ptr<QProcess> beside =
        startTerminal({QStringLiteral("--headless"), QStringLiteral("--config"), otherConfig});
    QVERIFY(QTest::qWaitFor([&] { return m_server.hasPendingConnections(); }, ANNOUNCE_TIMEOUT));
    QCOMPARE(beside->state(), QProcess::Running);
    beside->terminate();
    QVERIFY(beside->waitForFinished(END_TIMEOUT));
    QCOMPARE(beside->exitCode(), 0);
}

// Starts from a terminal with its connection and its port both open, so that there is something to
// close, and then checks each of them after SIGTERM.
void tst_HeadlessTerminal::sigtermEndsCleanly()
{
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QByteArray log;
    QString error;
    QTcpSocket* unit = startForwarding(&log, &error);
    QVERIFY2(unit, qPrintable(error));

    m_terminal->terminate(); // SIGTERM
    QVERIFY(m_terminal->waitForFinished(END_TIMEOUT));
    QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_terminal->exitCode(), 0);
    // The connection is closed, the lock released and the unit's port free again.
    QTRY_COMPARE(unit->state(), QAbstractSocket::UnconnectedState);
    // Read after the process has ended, so the closing lines are complete.
    log += m_terminal->readAll();
    QVERIFY2(log.contains("signal 15"), log.constData());
    QVERIFY2(log.contains(QStringLiteral("◆电脑成功与服务器终止设备联接").toUtf8()),
             log.constData());
    // Removed, not merely left to be taken over as a dead copy's lock.
    SingleInstance instance(INSTANCE_NAME, m_dir.filePath(QStringLiteral("terminal.ini")));
    // Has to be checked before acquire(), which makes the lock file itself.
    QVERIFY(!QFile::exists(instance.lockPath()));
    QVERIFY(instance.acquire());
    QSerialPort port(m_dir.filePath(QStringLiteral("COM2")));
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
}

// Each expected text begins after the file name in the log and ends with the line break, so a
// further change reported on the same line would not match.
void tst_HeadlessTerminal::sighupReadsTheConfigurationAgain_data()
{
    QTest::addColumn<bool>("newServer"); // the file names another server port
    QTest::addColumn<QString>("line");   // the one line saying what changed; %1, %2 the ports
    QTest::newRow("server port changed: reconnects there")
        << true << QStringLiteral(": System/Server_Port: %1 -> %2; reconnecting\n");
    QTest::newRow("nothing changed: the connection stays")
        << false << QStringLiteral(": nothing changed\n");
}

void tst_HeadlessTerminal::sighupReadsTheConfigurationAgain()
{
    QFETCH(bool, newServer);
    QFETCH(QString, line);
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QByteArray log;
    QString error;
    QTcpSocket* unit = startForwarding(&log, &error);
    QVERIFY2(unit, qPrintable(error));
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    SaveIni ini;
    ini.serverPort = QString::number(newServer ? other.serverPort() : m_server.serverPort());
    ini.enabled.fill(QStringLiteral("0"));
    ini.enabled[1] = QStringLiteral("1");
    writeConfig(ini.bytes());

    QCOMPARE(::kill(pid_t(m_terminal->processId()), SIGHUP), 0);
    const QByteArray expected =
        QString(line)
            .replace(QStringLiteral("%1"), QString::number(m_server.serverPort()))
            .replace(QStringLiteral("%2"), QString::number(other.serverPort()))
            .toUtf8();
    QVERIFY2(QTest::qWaitFor([&] { return (log += m_terminal->readAll()).contains(expected); },
                             ARRIVAL_TIMEOUT),
             log.constData());
    QCOMPARE(log.count("read again "), 1);
    if (newServer) {
        // The old connection goes; the new server gets the announcement, then a command.
        QTRY_COMPARE(unit->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(QTest::qWaitFor([&] { return other.hasPendingConnections(); }, ANNOUNCE_TIMEOUT));
        QTcpSocket* moved = other.nextPendingConnection();
        QVERIFY(QTest::qWaitFor([&] { return moved->bytesAvailable() >= ANNOUNCE_BYTES; },
                                ANNOUNCE_TIMEOUT));
        QCOMPARE(moved->read(ANNOUNCE_BYTES), ANNOUNCE_UNIT_2);
        QVERIFY(QTest::qWaitFor(
            [&] { return (log += m_terminal->readAll()).count(PORT_OPENED.toUtf8()) >= 2; },
            PORT_OPEN_TIMEOUT));
        moved->write(UNIT_2 + FLASH);
    } else {
        // The connection stays: a command sent after the reload still gets through it.
        unit->write(UNIT_2 + FLASH);
    }
    QCOMPARE(readPeer(FRAME_BYTES), FLASH);
    if (!newServer)
        QCOMPARE(unit->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_terminal->state(), QProcess::Running);
}

void tst_HeadlessTerminal::testsAUnitWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("test"); // --test's N and MODE
    QTest::addColumn<QByteArray>("frame"); // what the unit must receive; empty: nothing
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("printed"); // parts of standard output
    const QByteArray reply = QByteArray::fromHex("0110001A0001200E");
    QTest::newRow("confirmed, mode by caption")
        << QStringList{QStringLiteral("2"), QStringLiteral("闪光")} << FLASH << reply << 0
        << QStringList{QStringLiteral("frame:   01 10 00 1A 00 01 02 8E 19\n"),
                       QStringLiteral("answer:  01 10 00 1A 00 01 20 0E\n"),
                       QStringLiteral("verdict: confirmed\n")};
    // Numbers are the unit's mode byte, as MQTT takes them: 0 is 全关闭, 2 闪光.
    QTest::newRow("wrong answer, mode by number")
        << QStringList{QStringLiteral("2"), QStringLiteral("0")} << ALL_OFF
        << QByteArray::fromHex("0110001A0001FFFF") << 1
        << QStringList{QStringLiteral("command: 0 (全关闭)\n"),
                       QStringLiteral("verdict: wrong answer\n")};
    QTest::newRow("confirmed, mode by its English name")
        << QStringList{QStringLiteral("2"), QStringLiteral("flash")} << FLASH << reply << 0
        << QStringList{QStringLiteral("command: 2 (闪光)\n"),
                       QStringLiteral("verdict: confirmed\n")};
    QTest::newRow("no answer") << QStringList{QStringLiteral("2"), QStringLiteral("2")} << FLASH
                               << QByteArray() << 1
                               << QStringList{QStringLiteral("answer:  (none)\n"),
                                              QStringLiteral("verdict: no answer\n")};
    QTest::newRow("port that does not open")
        << QStringList{QStringLiteral("3"), QStringLiteral("4")} << QByteArray() << QByteArray()
        << 1 << QStringList{QStringLiteral("verdict: the port cannot be opened")};
}

void tst_HeadlessTerminal::testsAUnitWithoutADisplay()
{
    QFETCH(QStringList, test);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(QStringList, printed);
    QVERIFY(startSocat());
    writeConfig(configBytes());
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    process->setProcessEnvironment(env);
    process->start(PROGRAM, QStringList{QStringLiteral("--config"),
                                        m_dir.filePath(QStringLiteral("terminal.ini")),
                                        QStringLiteral("--test")} +
                                test);
    QVERIFY(process->waitForStarted(START_TIMEOUT));
    if (!frame.isEmpty()) {
        QCOMPARE(readPeer(FRAME_BYTES), frame);
        m_peer->write(answer);
        QVERIFY(m_peer->waitForBytesWritten(ARRIVAL_TIMEOUT) || answer.isEmpty());
    }
    QVERIFY(process->waitForFinished(END_TIMEOUT));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(process->readAllStandardOutput());
    QCOMPARE(process->exitCode(), exitCode);
    QVERIFY2(out.startsWith(QStringLiteral("unit %1: COM%1 (").arg(test.constFirst())),
             qPrintable(out));
    for (const QString& part : printed)
        QVERIFY2(out.contains(part), qPrintable(out));
    // The result alone: the log's dated lines stay in its file.
    const QString err = QString::fromUtf8(process->readAllStandardError());
    QVERIFY2(err.isEmpty(), qPrintable(err));
}

// The lock holds across the modes: a --test run on the file of a running headless terminal is
// refused with 2, the same code that a second headless copy gets.
void tst_HeadlessTerminal::testIsRefusedBesideARunningCopy()
{
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QByteArray log;
    QString error;
    QVERIFY2(startForwarding(&log, &error), qPrintable(error));
    const std::unique_ptr<QProcess> test =
        startTerminal({QStringLiteral("--config"), m_dir.filePath(QStringLiteral("terminal.ini")),
                       QStringLiteral("--test"), QStringLiteral("2"), QStringLiteral("0")});
    QVERIFY(test->waitForFinished(END_TIMEOUT));
    QCOMPARE(test->exitCode(), 2);
    QVERIFY2(test->readAll().contains("another copy runs on"), "no reason given");
    // The running copy keeps its port: nothing reached the unit.
    QCOMPARE(m_peer->readAll(), QByteArray());
    QCOMPARE(m_terminal->state(), QProcess::Running);
}

// No pseudo-terminal is made, because the announcement does not wait for the unit's port to open.
void tst_HeadlessTerminal::connectSwitchesTheWindowOn()
{
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    // The window on the offscreen platform, switched on by the command line alone.
    QTcpSocket* unit = startConnectedWindow();
    QVERIFY(unit);
    QCOMPARE(unit->read(ANNOUNCE_BYTES), ANNOUNCE_UNIT_2);
    QCOMPARE(m_terminal->state(), QProcess::Running);
}

void tst_HeadlessTerminal::windowEndsOnStopSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    // With a window SIGHUP ends the program, whereas the headless terminal reads its configuration
    // again.
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Sends the signal once the window has announced itself, so there is a live connection that has to
// be closed properly before the exit with 0.
void tst_HeadlessTerminal::windowEndsOnStopSignals()
{
    QFETCH(int, signalNumber);
    if (!pingAllowed())
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QTcpSocket* unit = startConnectedWindow();
    QVERIFY(unit);

    // No close question: the window ends as the headless terminal does.
    QCOMPARE(::kill(pid_t(m_terminal->processId()), signalNumber), 0);
    QVERIFY(m_terminal->waitForFinished(END_TIMEOUT));
    QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_terminal->exitCode(), 0);
    QTRY_COMPARE(unit->state(), QAbstractSocket::UnconnectedState);
    const QByteArray log = m_terminal->readAll();
    // The whole line is counted, with its number and line break: for SIGTERM it reads "signal 15
    // received, closing". One signal must be reported once.
    QCOMPARE(log.count(QByteArray("quillon.app: signal ") + QByteArray::number(signalNumber) +
                       " received, closing\n"),
             1);
    QVERIFY2(log.contains(QStringLiteral("◆电脑成功与服务器终止设备联接").toUtf8()),
             log.constData());
}

// Gives the test a QCoreApplication, so it needs no display itself. The moc file has to be
// included here because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_HeadlessTerminal)
#include "tst_headlessterminal.moc"
