#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <unistd.h>

namespace {
constexpr int WAIT = 3000;    // milliseconds for anything the simulator should do
constexpr int SILENCE = 300;  // milliseconds in which nothing may come back
constexpr int PIECE_GAP = 30; // milliseconds between two pieces of one frame
// Milliseconds for the simulator to meet a closed port, which it does without a word.
constexpr int HANG_UP_SEEN = 300;
constexpr int REPLY_SIZE = 8;  // bytes of the write reply
constexpr int IDLE = 1000;     // milliseconds with every port closed
constexpr int IDLE_CPU = 200;  // milliseconds of processor time the simulator may use meanwhile
// In the whole line utime is field 14 and the state field 3; with the state as index 0 that gives
// 11.
constexpr int STAT_UTIME = 11; // fields of /proc/PID/stat, counted from the state after the name
constexpr int STAT_STIME = 12;

const QString SIMULATOR = QStringLiteral(ALARMSIM_PATH);
// The first byte addresses the unit, 00 1A is register 26, the seventh byte is the mode and the
// last two are the CRC, as the expected texts in the data rows show.
const QByteArray SOUND1_FLASH = QByteArray::fromHex("0110001A000101CE18");
const QByteArray REPLY = QByteArray::fromHex("0110001A0001200E");
const QString SOUND1_FLASH_HEX = QStringLiteral("01 10 00 1A 00 01 01 CE 18");
const QString SOUND1_FLASH_SAID = QStringLiteral("CRC ok, mode 01 声音1+闪光,");
const QString REPLIED = QStringLiteral("replied 01 10 00 1A 00 01 20 0E");
const QString NOT_REPLIED = QStringLiteral("no reply");
const QString NOISE = QStringLiteral("taken as noise");

// One running simulator and the lines it has printed so far.
class Simulator
{
public:
    // Ends the process even when a failed check leaves the test early.
    ~Simulator() { stop(); }

    // True once it printed a ready line for every port.
    bool start(const QString& directory, const QStringList& ports, bool reply = true)
    {
        QStringList arguments{QStringLiteral("--dir"), directory};
        for (const QString& port : ports)
            arguments << QStringLiteral("--port") << port;
        if (!reply)
            arguments << QStringLiteral("--no-reply");
        m_process.start(SIMULATOR, arguments);
        if (!m_process.waitForStarted(WAIT))
            return false;
        // The ready lines have to come in the order of ports: a match moves m_taken past the lines
        // before it, so a COM2 line printed ahead of COM1 would be skipped.
        for (const QString& port : ports) {
            if (waitFor({QStringLiteral("ready COM") + port}).isEmpty())
                return false;
        }
        return true;
    }

    // The next line that holds every part, waiting for it; empty when none came in time.
    QString waitFor(const QStringList& parts)
    {
        QString line;
        // qWaitFor processes events between its tries, and that is what lets the process output
        // and the serial data come in.
        const bool found = QTest::qWaitFor(
            [&] {
                line = take(parts);
                return !line.isEmpty();
            },
            WAIT);
        return found ? line : QString();
    }

    // The first line not yet taken that holds every part; empty when there is none yet.
    QString take(const QStringList& parts)
    {
        m_buffer += QString::fromUtf8(m_process.readAllStandardOutput());
        const QStringList lines = m_buffer.split(QLatin1Char('\n'));
        // The last element of the split is an unfinished line, or empty after a final newline, so
        // the loop stops before it: of "a\nb\nc" only a and b are looked at.
        for (qsizetype i = m_taken; i < lines.size() - 1; ++i) {
            if (std::all_of(parts.begin(), parts.end(),
                            [&](const QString& part) { return lines[i].contains(part); })) {
                // Lines passed over on the way count as taken too. Without a match m_taken stays
                // put, so a later call with other parts can still find them.
                m_taken = i + 1;
                return lines[i];
            }
        }
        return {};
    }

    bool terminate()
    {
        // Sends SIGTERM, which leaves the simulator time to remove its links; the kill in stop()
        // does not.
        m_process.terminate();
        return m_process.waitForFinished(WAIT);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(WAIT);
    }

    QProcess& process() { return m_process; }
    // Everything printed so far, for failure messages.
    QByteArray output() const { return m_buffer.toUtf8(); }

private:
    QProcess m_process;
    QString m_buffer;
    // Index into the lines of m_buffer; it stays valid because text is only appended there.
    qsizetype m_taken = 0;
};
} // namespace

class tst_AlarmSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void framesAreReported_data();
    void framesAreReported();
    void frameInTwoPiecesIsJoined();
    void partialFrameIsDroppedAsNoise();
    void reopenedPortIsServed();
    void everyPortIsServed();
    void closedPortsCostNoCpu();
    void noReplyOptionKeepsQuiet();
    void foreignFileIsLeftAlone();
    // Has to stay the last test, since the others need the shared simulator alive.
    void terminateRemovesLinks();
    void cleanupTestCase();

private:
    bool openPort(QSerialPort& port, const QString& name);
    void expectSoundFlashAnswered(QSerialPort& port, const QString& portName);
    void sendSoundFlash(QSerialPort& port, const QString& portName);

    // Declared before m_simulator and therefore destroyed after it, so the directory outlives the
    // process that works in it.
    QTemporaryDir m_dir;
    Simulator m_simulator;
    QSerialPort m_port;
};

bool tst_AlarmSim::openPort(QSerialPort& port, const QString& name)
{
    // QSerialPort takes an absolute path as the device itself, so this opens the link and, through
    // it, the slave.
    port.setPortName(m_dir.filePath(name));
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

// Writes 声音1+闪光 whole and expects it reported and answered.
void tst_AlarmSim::sendSoundFlash(QSerialPort& port, const QString& portName)
{
    // A failed check returns from this helper only; the calling test runs on, though it is counted
    // as failed.
    QCOMPARE(port.write(SOUND1_FLASH), SOUND1_FLASH.size());
    expectSoundFlashAnswered(port, portName);
}

void tst_AlarmSim::expectSoundFlashAnswered(QSerialPort& port, const QString& portName)
{
    const QString line =
        m_simulator.waitFor({portName, SOUND1_FLASH_HEX, SOUND1_FLASH_SAID, REPLIED});
    QVERIFY2(!line.isEmpty(), m_simulator.output().constData());
    // The simulator prints its line after writing the reply, but the bytes reach QSerialPort only
    // through the event loop, hence a second wait.
    QTRY_VERIFY_WITH_TIMEOUT(port.bytesAvailable() >= REPLY_SIZE, WAIT);
    // Also empties the port, so that the next check does not see this reply again; surplus bytes
    // already received make the comparison fail.
    QCOMPARE(port.readAll(), REPLY);
}

void tst_AlarmSim::initTestCase()
{
    QVERIFY(QFileInfo(SIMULATOR).isExecutable());
    QVERIFY(m_dir.isValid());
    QVERIFY(m_simulator.start(m_dir.path(), {QStringLiteral("1"), QStringLiteral("2")}));
    for (const QString& name : {QStringLiteral("COM1"), QStringLiteral("COM2")})
        QVERIFY(
            QFileInfo(m_dir.filePath(name)).symLinkTarget().startsWith(QStringLiteral("/dev/")));
}

void tst_AlarmSim::init()
{
    // Runs before every data row as well, so each row begins with a newly opened port.
    QVERIFY2(openPort(m_port, QStringLiteral("COM2")), qPrintable(m_port.errorString()));
}

void tst_AlarmSim::cleanup()
{
    m_port.close();
}

void tst_AlarmSim::framesAreReported_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Text the printed line must contain; the column after it says whether the frame must also be
    // answered.
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("answered");
    QTest::newRow("声音1+闪光") << SOUND1_FLASH << SOUND1_FLASH_SAID << true;
    QTest::newRow("声音2+闪光") << QByteArray::fromHex("0110001A0001040E1B")
                                << QStringLiteral("CRC ok, mode 04 声音2+闪光,") << true;
    QTest::newRow("声音1") << QByteArray::fromHex("0110001A0001034FD9")
                           << QStringLiteral("CRC ok, mode 03 声音1,") << true;
    QTest::newRow("声音2") << QByteArray::fromHex("0110001A000105CFDB")
                           << QStringLiteral("CRC ok, mode 05 声音2,") << true;
    QTest::newRow("闪光") << QByteArray::fromHex("0110001A0001028E19")
                          << QStringLiteral("CRC ok, mode 02 闪光,") << true;
    QTest::newRow("全关闭") << QByteArray::fromHex("0110001A0001000FD8")
                            << QStringLiteral("CRC ok, mode 00 全关闭,") << true;
    // A mode without a name is still a good frame: it must be answered like the others.
    QTest::newRow("unknown mode") << QByteArray::fromHex("0110001A0001074E1A")
                                  << QStringLiteral("CRC ok, mode 07 is unknown") << true;
    // The same frame as the first row but for its last byte, 19 instead of 18; it must be reported
    // with the expected CRC and get no answer.
    QTest::newRow("bad CRC") << QByteArray::fromHex("0110001A000101CE19")
                             << QStringLiteral("CRC bad (expected CE 18)") << false;
    QTest::newRow("other device address")
        << QByteArray::fromHex("0210001A000101FD18")
        << QStringLiteral("not a write of register 26 to unit 1") << false;
}

void tst_AlarmSim::framesAreReported()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, said);
    QFETCH(bool, answered);

    QCOMPARE(m_port.write(frame), frame.size());
    const QString hex = QString::fromLatin1(frame.toHex(' ').toUpper());
    // The blanks around the name keep COM2 from matching a longer one such as COM20.
    const QString line = m_simulator.waitFor({QStringLiteral(" COM2 "), hex});
    QVERIFY2(!line.isEmpty(), m_simulator.output().constData());
    QVERIFY2(line.contains(said), qPrintable(line));
    // The first field up to a blank is the time, such as 12:34:56.789.
    QVERIFY(QTime::fromString(line.section(QLatin1Char(' '), 0, 0), QStringLiteral("HH:mm:ss.zzz"))
                .isValid());
    if (answered) {
        QVERIFY2(line.contains(REPLIED), qPrintable(line));
        QTRY_VERIFY_WITH_TIMEOUT(m_port.bytesAvailable() >= REPLY_SIZE, WAIT);
        QCOMPARE(m_port.readAll(), REPLY);
    } else {
        QVERIFY2(!line.contains(QStringLiteral("replied")), qPrintable(line));
        // Waits with the event loop running, so an unwanted reply would show up in
        // bytesAvailable().
        QTest::qWait(SILENCE);
        QCOMPARE(m_port.bytesAvailable(), 0);
    }
}

void tst_AlarmSim::frameInTwoPiecesIsJoined()
{
    QCOMPARE(m_port.write(SOUND1_FLASH.first(4)), 4);
    // Also lets QSerialPort write out the first 4 bytes, so that the simulator really gets two
    // pieces, 4 and 5 bytes long.
    QTest::qWait(PIECE_GAP);
    QCOMPARE(m_port.write(SOUND1_FLASH.mid(4)), 5);
    expectSoundFlashAnswered(m_port, QStringLiteral(" COM2 "));
}

void tst_AlarmSim::partialFrameIsDroppedAsNoise()
{
    QCOMPARE(m_port.write(SOUND1_FLASH.first(4)), 4);
    QVERIFY2(!m_simulator
                  .waitFor({QStringLiteral(" COM2 "), QStringLiteral("dropped 4 byte(s)"),
                            QStringLiteral("01 10 00 1A"), NOISE})
                  .isEmpty(),
             m_simulator.output().constData());
    // Shows that the buffer was emptied: with the 4 old bytes still in it, the next 9 would be cut
    // in the wrong place.
    sendSoundFlash(m_port, QStringLiteral(" COM2 "));
}

void tst_AlarmSim::reopenedPortIsServed()
{
    sendSoundFlash(m_port, QStringLiteral(" COM2 "));
    for (int round = 0; round < 2; ++round) {
        m_port.close();
        QTest::qWait(HANG_UP_SEEN);
        QVERIFY2(openPort(m_port, QStringLiteral("COM2")), qPrintable(m_port.errorString()));
        sendSoundFlash(m_port, QStringLiteral(" COM2 "));
    }
}

void tst_AlarmSim::everyPortIsServed()
{
    QSerialPort first;
    QVERIFY2(openPort(first, QStringLiteral("COM1")), qPrintable(first.errorString()));
    sendSoundFlash(first, QStringLiteral(" COM1 "));
    QCOMPARE(m_port.bytesAvailable(), 0); // COM2 heard nothing of it
}

// User and system time of a process in milliseconds, or -1.
static qint64 CpuTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // For "12 (a b) S 1" the kept part begins two characters after the last parenthesis, at S,
    // which becomes field 0.
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold blanks: count fields after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= STAT_STIME)
        return -1;
    const qint64 ticks = fields[STAT_UTIME].toLongLong() + fields[STAT_STIME].toLongLong();
    // With 100 ticks a second, 15 ticks make 15 * 1000 / 100 = 150 ms.
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

void tst_AlarmSim::closedPortsCostNoCpu()
{
    // A closed slave makes the master hang up; waking for that without pause would spin.
    m_port.close();
    const qint64 before = CpuTime(m_simulator.process().processId());
    QVERIFY(before >= 0);
    // Both units have a closed port now, and with a poll every 50 ms each looks about 20 times in
    // this second.
    QTest::qWait(IDLE);
    const qint64 used = CpuTime(m_simulator.process().processId()) - before;
    // A loop that spins would use close to the full 1000 ms, far above the 200 allowed.
    QVERIFY2(used <= IDLE_CPU, qPrintable(QString::number(used)));
}

void tst_AlarmSim::noReplyOptionKeepsQuiet()
{
    // A second process in the same directory; COM3 keeps its link apart from those of the shared
    // simulator.
    Simulator quiet;
    QVERIFY(quiet.start(m_dir.path(), {QStringLiteral("3")}, false));
    QSerialPort port;
    QVERIFY2(openPort(port, QStringLiteral("COM3")), qPrintable(port.errorString()));
    QCOMPARE(port.write(SOUND1_FLASH), SOUND1_FLASH.size());
    const QString line = quiet.waitFor({QStringLiteral(" COM3 "), SOUND1_FLASH_HEX});
    // When no line came in time, line is empty and this check fails as well.
    QVERIFY2(line.contains(SOUND1_FLASH_SAID) && line.contains(NOT_REPLIED), qPrintable(line));
    QTest::qWait(SILENCE);
    QCOMPARE(port.bytesAvailable(), 0);
    port.close();
    QVERIFY(quiet.terminate());
}

void tst_AlarmSim::foreignFileIsLeftAlone()
{
    const QString path = m_dir.filePath(QStringLiteral("COM4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("mine"), 4);
    file.close();

    QProcess refused;
    refused.start(SIMULATOR, {QStringLiteral("--dir"), m_dir.path(), QStringLiteral("--port"),
                              QStringLiteral("4")});
    // The program has to end by itself here, because it cannot make its link.
    QVERIFY(refused.waitForFinished(WAIT));
    QVERIFY(refused.exitCode() != 0);
    QVERIFY(refused.readAllStandardError().contains("COM4"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("mine"));
}

void tst_AlarmSim::terminateRemovesLinks()
{
    m_port.close();
    QVERIFY(m_simulator.terminate());
    // A process killed by an unhandled SIGTERM would count as CrashExit, so this shows that the
    // simulator handles the signal.
    QCOMPARE(m_simulator.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_simulator.process().exitCode(), 0);
    // isSymLink() is true for a dangling link too, so a link left behind would be noticed.
    for (const QString& name : {QStringLiteral("COM1"), QStringLiteral("COM2")})
        QVERIFY(!QFileInfo(m_dir.filePath(name)).isSymLink());
}

void tst_AlarmSim::cleanupTestCase()
{
    // Does nothing when the last test has already ended the process.
    m_simulator.stop();
}

QTEST_GUILESS_MAIN(tst_AlarmSim)
#include "tst_alarmsim.moc"
