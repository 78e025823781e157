#include "hexcodec.h"
#include "linkprotocol.h"
#include "nameframe.h"
#include "saveini.h"
#include "server/slotframer.h"
#include "terminal/ipping.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>

namespace {
constexpr int START_TIMEOUT = 5000;    // milliseconds
constexpr int ANNOUNCE_TIMEOUT = 8000; // milliseconds; the sequence takes about 3 s
// The serial-port timer tries every 5 s; a change shows within one round and a little.
constexpr int ROUND_TIMEOUT = 12000; // milliseconds
constexpr int END_TIMEOUT = 5000;    // milliseconds
const QString PROGRAM = QStringLiteral(QUILLON_TERMINAL_PROGRAM);
const QString ANNOUNCE_3 = QStringLiteral("FA010103");
} // namespace

// The real program with --headless and units 1 to 3 on real lines: COM1 a pseudo-terminal that
// is closed under it, COM2 a pseudo-terminal another opener holds, COM3 a link to nothing. The
// test is its server and looks at every arrival with the new framing and with the old rule.
class tst_HeadlessHealth : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void reportsLostBusyAbsentAndBack();

private:
    // A socat pseudo-terminal pair: link COMn in the program directory and its peer.
    std::unique_ptr<QProcess> startPty(int port);
    void acceptTerminal();
    // Waits until the frames received since the last announcement end with these.
    bool awaitFrames(const QStringList& expected, int timeout);
    QString com(int port) const { return m_dir.filePath(QStringLiteral("COM%1").arg(port)); }

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QTcpServer m_server;
    std::unique_ptr<QProcess> m_terminal;
    std::array<std::unique_ptr<QProcess>, 4> m_ptys; // by port number
    QTcpSocket* m_link = nullptr;
    SlotFramer m_framer;
    QStringList m_frames;   // what the new server's framing makes of the bytes, as hex
    QStringList m_arrivals; // each arrival as one text, as a server of the old rule takes it
};

void tst_HeadlessHealth::initTestCase()
{
    if (IP_Ping::AvailableChannel() == IP_Ping::Channel::None)
        QSKIP("no ICMP socket can be opened here: the ping before connecting cannot work");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QFile::exists(PROGRAM));
}

void tst_HeadlessHealth::cleanup()
{
    if (m_terminal) {
        m_terminal->kill();
        m_terminal->waitForFinished(END_TIMEOUT);
        m_terminal.reset();
    }
    for (auto& pty : m_ptys) {
        if (pty) {
            pty->kill();
            pty->waitForFinished(START_TIMEOUT);
            pty.reset();
        }
    }
    m_server.close();
}

std::unique_ptr<QProcess> tst_HeadlessHealth::startPty(int port)
{
    const QString link = com(port);
    const QString peer = m_dir.filePath(QStringLiteral("peer%1").arg(port));
    QFile::remove(link);
    QFile::remove(peer);
    auto socat = std::make_unique<QProcess>();
    socat->setProcessChannelMode(QProcess::MergedChannels);
    socat->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + link,
                                           QStringLiteral("pty,raw,echo=0,link=") + peer});
    if (!socat->waitForStarted(START_TIMEOUT) ||
        !QTest::qWaitFor([&] { return QFile::exists(link) && QFile::exists(peer); }, START_TIMEOUT))
        return {};
    return socat;
}

void tst_HeadlessHealth::acceptTerminal()
{
    m_link = nullptr;
    if (!QTest::qWaitFor([this] { return m_server.hasPendingConnections(); }, ANNOUNCE_TIMEOUT))
        return;
    m_link = m_server.nextPendingConnection();
    connect(m_link, &QTcpSocket::readyRead, this, [this, link = m_link] {
        const QByteArray bytes = link->readAll();
        m_arrivals << PMakeBinToStr(bytes);
        for (const QByteArray& frame : m_framer.feed(bytes)) {
            const QString text = PMakeBinToStr(frame);
            if (text == ANNOUNCE_3)
                m_frames.clear();
            m_frames << text;
        }
    });
}

bool tst_HeadlessHealth::awaitFrames(const QStringList& expected, int timeout)
{
    return QTest::qWaitFor(
        [&] { return m_frames.size() >= expected.size() && m_frames.endsWith(expected.last()); },
        timeout);
}

void tst_HeadlessHealth::reportsLostBusyAbsentAndBack()
{
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    m_ptys[1] = startPty(1);
    m_ptys[2] = startPty(2);
    QVERIFY(m_ptys[1] && m_ptys[2]);
    // COM2 is held by another opener before the terminal tries it; COM3 points nowhere.
    auto holder = std::make_unique<QSerialPort>(com(2));
    QVERIFY2(holder->open(QIODevice::ReadWrite), qPrintable(holder->errorString()));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("no-such-device")), com(3)));

    SaveIni ini;
    ini.serverPort = QString::number(m_server.serverPort());
    ini.enabled.fill(QStringLiteral("0"));
    ini.enabled[0] = ini.enabled[1] = ini.enabled[2] = QStringLiteral("1");
    // The names, read from the file in GBK, reach the server in UTF-8 before any health frame.
    ini.name = QStringLiteral("一号厅终端");
    ini.unitNames[1] = QStringLiteral("B栋3楼东楼梯");
    NameFrame::Names names;
    names.terminal = ini.name;
    names.units[1] = ini.unitNames[1];
    const QString namesFrame = PMakeBinToStr(NameFrame::Make(names));
    QFile config(m_dir.filePath(QStringLiteral("terminal.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(ini.bytes());
    config.close();

    m_terminal = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_terminal->setProcessEnvironment(env);
    m_terminal->setProcessChannelMode(QProcess::MergedChannels);
    m_terminal->start(
        PROGRAM, {QStringLiteral("--headless"), QStringLiteral("--config"), config.fileName()});
    QVERIFY(m_terminal->waitForStarted(START_TIMEOUT));
    acceptTerminal();
    QVERIFY2(m_link, m_terminal->readAll().constData());

    // After the announcement, once the first round has tried the ports: every state, each unit
    // once.
    QStringList expected{ANNOUNCE_3, namesFrame, QStringLiteral("FA01040100"),
                         QStringLiteral("FA01040202"), QStringLiteral("FA01040303")};
    QVERIFY2(awaitFrames(expected, ANNOUNCE_TIMEOUT + ROUND_TIMEOUT),
             qPrintable(m_frames.join(QLatin1Char(' '))));
    QCOMPARE(m_frames, expected);

    // COM1's pseudo-terminal is closed under the terminal: lost at once, not at the next round.
    m_ptys[1]->kill();
    QVERIFY(m_ptys[1]->waitForFinished(START_TIMEOUT));
    expected << QStringLiteral("FA01040101");
    QVERIFY2(awaitFrames(expected, ROUND_TIMEOUT), qPrintable(m_frames.join(QLatin1Char(' '))));
    // As an unplugged device's link would, COM1 now points nowhere: the pseudo-terminal's number
    // may serve the next one made.
    QVERIFY(QFile::remove(com(1)));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("no-such-device")), com(1)));

    // The holder lets COM2 go and COM3 gets its device: both open at the next round.
    holder.reset();
    m_ptys[3] = startPty(3);
    QVERIFY(m_ptys[3]);
    expected << QStringLiteral("FA01040200") << QStringLiteral("FA01040300");
    QVERIFY2(awaitFrames(expected, ROUND_TIMEOUT), qPrintable(m_frames.join(QLatin1Char(' '))));

    // COM1 comes back; a lost line stays lost until then, whatever the tries found meanwhile.
    m_ptys[1] = startPty(1);
    QVERIFY(m_ptys[1]);
    expected << QStringLiteral("FA01040100");
    QVERIFY2(awaitFrames(expected, ROUND_TIMEOUT), qPrintable(m_frames.join(QLatin1Char(' '))));
    QCOMPARE(m_frames, expected);

    // A server of the old rule took each arrival as one text: the announcement came alone and
    // is the only text it took for one.
    QCOMPARE(m_arrivals.first(), ANNOUNCE_3);
    QCOMPARE(std::count_if(m_arrivals.cbegin(), m_arrivals.cend(), IsAnnounceStr), 1);

    // After a new connection and its announcement, every state once more, all open now.
    m_link->disconnectFromHost();
    m_arrivals.clear();
    acceptTerminal();
    QVERIFY(m_link);
    expected = QStringList{ANNOUNCE_3, namesFrame, QStringLiteral("FA01040100"),
                           QStringLiteral("FA01040200"), QStringLiteral("FA01040300")};
    QVERIFY2(awaitFrames(expected, ANNOUNCE_TIMEOUT + ROUND_TIMEOUT),
             qPrintable(m_frames.join(QLatin1Char(' '))));
    QCOMPARE(m_frames, expected);
    QCOMPARE(m_arrivals.first(), ANNOUNCE_3);
    QCOMPARE(std::count_if(m_arrivals.cbegin(), m_arrivals.cend(), IsAnnounceStr), 1);
    QCOMPARE(m_terminal->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(tst_HeadlessHealth)
#include "tst_headlesshealth.moc"
