#include "fakepinger.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "lastinglog.h"
#include "saveini.h"
#include "scriptedmessageboxes.h"
#include "singleinstance.h"
#include "terminal/ipping.h"
#include "terminal/terminalengine.h"
#include "testlockname.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {
const QString NAME = QStringLiteral("quillon_terminal");
const QString SOUND1_FLASH = QStringLiteral("0110001A000101CE18");
const QString FLASH = QStringLiteral("0110001A0001028E19");
const QString UNIT_REPLY = QStringLiteral("0110001A0001200E");
constexpr int WAIT = 10000; // milliseconds for a loopback event or a timer step
const QRegularExpression
    STAMP(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "));

enum class Event
{
    Announce,          // start-up, the link switched on, connected and announced
    ConnectRefused,    // the server's port is closed
    CommandToUnit,     // the server sends a command for unit 2
    CommandConfirmed,  // ... and unit 2 confirms it
    CommandsThenOff,   // ... two for unit 2, and the link is switched off before a verdict
    CommandNoUnit,     // ... for unit 9, which no terminal has
    CommandNotInUse,   // ... for unit 3, which is not in use
    CommandPortClosed, // ... for unit 2, whose port did not open
    ShortWrite,        // ... for unit 2, whose port takes 4 of the 9 bytes
    WriteRefused,      // ... for unit 2, whose port refuses the write
    UnitReplies,       // unit 2 answers on its port
    ServerCloses,      // the server closes the connection
    SwitchedOff,       // the operator switches the link off
};
} // namespace
// Lets Event be a table column. The macro has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Event)

namespace {
QByteArray CommandFrame(int unit, const QString& payload)
{
    return QByteArray::fromHex(
        (QStringLiteral("FA010") + QString::number(unit) + payload).toLatin1());
}

// The terminal engine on fake ports and a fake ping, a loopback server, and a lasting log in a
// directory of the test's own; the log is made first, so it sees everything.
struct LogBench
{
    LogBench()
        : log(makeLog()), instance(UniqueTestLockName(QStringLiteral("tst_terminallastinglog")))
    {
        // No port is named, so the system picks a free one; it has to be listening before its
        // number can go into the configuration.
        server.listen(QHostAddress::LocalHost);
        SaveIni ini;
        ini.serverPort = QString::number(server.serverPort());
        QFile file(dir.filePath(QStringLiteral("Save.ini")));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini.bytes());
        // Closed by hand because the object lives until the constructor ends, while the bytes must
        // be on disk before the engine can read them.
        file.close();
        // Every ping succeeds, so the connecting sequence gets past its ping step and goes on to
        // the socket.
        pinger.setDefaultAnswer(true);
        engine = std::make_unique<TerminalEngine>(ports, pinger, dir.path());
        QObject::connect(engine.get(), &TerminalEngine::logLine,
                         [this](const QString& line) { pane.append(line); });
    }

    // Runs while the members are being initialised, so it may use dir, which is declared before
    // log, but nothing declared after it.
    std::unique_ptr<LastingLog> makeLog()
    {
        LastingLog::Options options;
        options.directory = dir.filePath(QStringLiteral("state"));
        // Drops what the log would also send to standard error; only the file matters here.
        options.standardError = [](const QByteArray&) {};
        return std::make_unique<LastingLog>(NAME, options);
    }

    QString logPath() const { return log->filePath(QDate::currentDate()); }

    // The file's lines without their date and time; empty when a line lacks them.
    QStringList undatedLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // A file ending in a line break yields an empty last piece, which is skipped and not taken
        // for a line without a stamp.
        for (const QByteArray& raw : file.readAll().split('\n')) {
            if (raw.isEmpty())
                continue;
            const QString line = QString::fromUtf8(raw);
            const QRegularExpressionMatch stamp = STAMP.match(line);
            // One line without a stamp empties the whole result, so a test that expects lines
            // fails and does not pass over the bad one.
            if (!stamp.hasMatch())
                return {};
            lines << line.mid(stamp.capturedLength());
        }
        return lines;
    }

    bool start() { return engine->formLoad(instance) == TerminalEngine::LoadResult::Loaded; }

    // The sequence's ping and connection, then its own timer's announcement.
    bool connectAndAnnounce()
    {
        engine->link().Cmd_NIC_Connect_Click();
        engine->link().Tmr_Net_Connect_Timer();
        engine->link().Tmr_Net_Connect_Timer();
        if (!server.waitForNewConnection(WAIT))
            return false;
        peer.reset(server.nextPendingConnection());
        (void)QTest::qWaitFor([this] { return peer->bytesAvailable() >= 4; }, WAIT);
        return peer->read(4) == QByteArray::fromHex("FA010102");
    }

    QTemporaryDir dir;
    // Placed after dir, so the log is gone before the directory is removed, and before the engine,
    // so it is still there while the engine is destroyed.
    std::unique_ptr<LastingLog> log;
    ScriptedMessageBoxes boxes;
    FakeSerialPortFactory ports;
    FakePinger pinger;
    SingleInstance instance;
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    std::unique_ptr<TerminalEngine> engine;
    QStringList pane;
};

// Whether the patterns match lines in this order, other lines between them allowed.
bool InOrder(const QStringList& lines, const QList<QRegularExpression>& patterns)
{
    qsizetype at = 0;
    for (const QRegularExpression& pattern : patterns) {
        while (at < lines.size() && !pattern.match(lines.at(at)).hasMatch())
            ++at;
        if (at == lines.size())
            return false;
        ++at;
    }
    return true;
}

// An expected line: "{port}" is the server's port, "{any}" anything.
QRegularExpression ExpectedLine(QString text, quint16 serverPort)
{
    text.replace(QStringLiteral("{port}"), QString::number(serverPort));
    QString pattern = QRegularExpression::escape(text);
    pattern.replace(QRegularExpression::escape(QStringLiteral("{any}")), QStringLiteral(".+"));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

QStringList Matching(const QStringList& lines, const QRegularExpression& pattern)
{
    QStringList found;
    for (const QString& line : lines)
        if (pattern.match(line).hasMatch())
            found << line;
    return found;
}
} // namespace

// Qt Test runs the private slots in the order declared and calls eventsBecomeLines once for each
// row that its _data slot adds.
class tst_TerminalLastingLog : public QObject
{
    Q_OBJECT
private slots:
    void eventsBecomeLines_data();
    void eventsBecomeLines();
    void refusedPingSocketsAreNotedOncePerCause();
};

void tst_TerminalLastingLog::eventsBecomeLines_data()
{
    QTest::addColumn<Event>("event");
    QTest::addColumn<bool>("debugOn");         // QT_LOGGING_RULES turns the details on
    QTest::addColumn<QStringList>("lines");    // in this order in the file, after the start-up
    QTest::addColumn<QStringList>("absent");   // lines the file must not have
    QTest::addColumn<QStringList>("paneOnly"); // pane lines the file leaves out
    const QString connected =
        QStringLiteral("info quillon.terminal.link: connected, local 127.0.0.1:{any}, "
                       "peer 127.0.0.1:{port}");
    QTest::newRow("start-up, connection and announcement")
        << Event::Announce << false
        << QStringList{QStringLiteral("info quillon.app: ◆{any}==系统开始启动"),
                       QStringLiteral("info quillon.terminal.config: reading {any}/Save.ini"),
                       QStringLiteral("info quillon.terminal.link: ◆正在联接对方IP【127.0.0.1】……"),
                       QStringLiteral("info quillon.terminal.link: ◆对方IP【127.0.0.1】正常！"),
                       QStringLiteral(
                           "info quillon.terminal.link: ◆尝试打开IP【127.0.0.1:{port}】端口……"),
                       connected,
                       QStringLiteral("info quillon.terminal.link: ←发送【FA010102】指令")}
        << QStringList{} << QStringList{};
    QTest::newRow("connection refused")
        << Event::ConnectRefused << false
        << QStringList{QStringLiteral("warning quillon.terminal.link: socket error, peer "
                                      "127.0.0.1:{port}: Connection refused"),
                       QStringLiteral(
                           "info quillon.terminal.link: ◆服务器IP【127.0.0.1:{port}】端口出错！")}
        << QStringList{} << QStringList{};
    // One line per command once it settled, unless the details are asked for: its frame, unit,
    // outcome and answer. A command that goes nowhere: not written, then its line, and no
    // forwarding of bytes never written.
    const QString received = QStringLiteral("quillon.terminal.link: →收到【FA0102") + SOUND1_FLASH +
                             QStringLiteral("】报警器指令信息");
    const QString forwardedText =
        QStringLiteral("←报警器2串口COM2转发数据【") + SOUND1_FLASH + QStringLiteral("】");
    const QString forwarded = QStringLiteral("quillon.terminal.link: ") + forwardedText;
    const QString settled = QStringLiteral("info quillon.terminal.link: unit 2 on COM2 command ") +
                            SOUND1_FLASH + QStringLiteral(": ");
    const QString report =
        QStringLiteral("quillon.terminal.link: report FA01050000FA01030201 sent: unit 2 no answer");
    const QString opened =
        QStringLiteral("info quillon.terminal.serial: ◆报警器2串口号【COM2】打开成功！");
    QTest::newRow("command forwarded to unit 2")
        << Event::CommandToUnit << false
        << QStringList{connected, opened, settled + QStringLiteral("no answer")}
        << QStringList{QStringLiteral("info ") + received, QStringLiteral("debug ") + received,
                       QStringLiteral("{any}") + forwarded, QStringLiteral("{any}report{any}")}
        << QStringList{forwardedText};
    QTest::newRow("command forwarded to unit 2, details on")
        << Event::CommandToUnit << true
        << QStringList{connected,
                       opened,
                       QStringLiteral("debug ") + received,
                       QStringLiteral("debug ") + forwarded,
                       QStringLiteral("debug ") + report,
                       settled + QStringLiteral("no answer")}
        << QStringList{QStringLiteral("info ") + received, QStringLiteral("info ") + forwarded}
        << QStringList{};
    QTest::newRow("command confirmed by unit 2")
        << Event::CommandConfirmed << false
        << QStringList{settled + QStringLiteral("confirmed, answer ") + UNIT_REPLY}
        << QStringList{QStringLiteral("{any}") + forwarded, QStringLiteral("{any}report{any}"),
                       QStringLiteral("{any}replied{any}"), QStringLiteral("{any}no answer{any}")}
        << QStringList{forwardedText};
    // The one on the line and the one behind it each end in a line of their own.
    QTest::newRow("two commands, switched off before a verdict")
        << Event::CommandsThenOff << false
        << QStringList{settled + QStringLiteral("no verdict, connection ended"),
                       QStringLiteral("info quillon.terminal.link: unit 2 on COM2 command ") +
                           FLASH + QStringLiteral(": not written, connection ended"),
                       QStringLiteral("info quillon.terminal.link: ◆电脑成功与服务器终止设备联接")}
        << QStringList{QStringLiteral("{any}watch ended{any}"),
                       QStringLiteral("{any}") + SOUND1_FLASH + QStringLiteral(": no answer")}
        << QStringList{forwardedText};
    QTest::newRow("command for no unit")
        << Event::CommandNoUnit << false
        << QStringList{QStringLiteral("info quillon.terminal.link: command FA0109") + SOUND1_FLASH +
                       QStringLiteral(": not written, no such unit")}
        << QStringList{QStringLiteral("info quillon.terminal.link: →收到{any}")}
        << QStringList{QStringLiteral("→收到【FA0109") + SOUND1_FLASH +
                       QStringLiteral("】报警器指令信息")};
    QTest::newRow("command for a unit not in use")
        << Event::CommandNotInUse << false
        << QStringList{QStringLiteral(
                           "warning quillon.terminal.serial: unit 3 on COM3 not in use - "
                           "not written: ") +
                           SOUND1_FLASH,
                       QStringLiteral("info quillon.terminal.link: unit 3 on COM3 command ") +
                           SOUND1_FLASH + QStringLiteral(": not written, not in use")}
        << QStringList{QStringLiteral("info quillon.terminal.link: →收到{any}")}
        << QStringList{
               QStringLiteral("←报警器3串口COM3转发数据【") + SOUND1_FLASH + QStringLiteral("】"),
               QStringLiteral("→收到【FA0103") + SOUND1_FLASH + QStringLiteral("】报警器指令信息")};
    QTest::newRow("command for a closed port")
        << Event::CommandPortClosed << false
        << QStringList{QStringLiteral("warning quillon.terminal.serial: unit 2 on COM2 port closed "
                                      "- not written: ") +
                           SOUND1_FLASH,
                       settled + QStringLiteral("not written, port closed")}
        << QStringList{QStringLiteral("info quillon.terminal.link: →收到{any}")}
        << QStringList{forwardedText};
    // Bytes went out, so the unit's silence decides.
    QTest::newRow("short write")
        << Event::ShortWrite << false
        << QStringList{QStringLiteral(
                           "warning quillon.terminal.serial: unit 2 on COM2 write failed, "
                           "4 of 9 bytes written: ") +
                           SOUND1_FLASH,
                       settled + QStringLiteral("no answer")}
        << QStringList{} << QStringList{forwardedText};
    QTest::newRow("write refused")
        << Event::WriteRefused << false
        << QStringList{QStringLiteral(
                           "warning quillon.terminal.serial: unit 2 on COM2 write failed, "
                           "-1 of 9 bytes written: ") +
                           SOUND1_FLASH,
                       settled + QStringLiteral("no answer")}
        << QStringList{} << QStringList{forwardedText};
    QTest::newRow("unit 2 replies, details on")
        << Event::UnitReplies << true
        << QStringList{QStringLiteral("debug quillon.terminal.serial: unit 2 on COM2 replied ") +
                       UNIT_REPLY}
        << QStringList{} << QStringList{};
    QTest::newRow("server closes")
        << Event::ServerCloses << false
        << QStringList{QStringLiteral(
                           "info quillon.terminal.link: connection closed by the server, "
                           "local 127.0.0.1:{any}, peer 127.0.0.1:{port}"),
                       QStringLiteral(
                           "info quillon.terminal.link: ◆服务器IP【127.0.0.1:{port}】端口已断开！"),
                       QStringLiteral(
                           "info quillon.terminal.link: ◆正在重新联接对方IP【127.0.0.1】……")}
        << QStringList{} << QStringList{};
    QTest::newRow("switched off")
        << Event::SwitchedOff << false
        << QStringList{QStringLiteral("info quillon.terminal.link: connection closed by the "
                                      "terminal, local 127.0.0.1:{any}, peer 127.0.0.1:{port}"),
                       QStringLiteral("info quillon.terminal.link: ◆电脑成功与服务器终止设备联接")}
        << QStringList{} << QStringList{};
}

void tst_TerminalLastingLog::eventsBecomeLines()
{
    QFETCH(Event, event);
    QFETCH(bool, debugOn);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, paneOnly);

    struct Rules
    {
        explicit Rules(bool debug)
        {
            if (debug)
                QLoggingCategory::setFilterRules(QStringLiteral("quillon.*.debug=true"));
        }
        ~Rules() { QLoggingCategory::setFilterRules(QString()); }
    } rules(debugOn);
    LogBench b;
    const quint16 serverPort = b.server.serverPort();
    if (event == Event::CommandPortClosed)
        b.ports.setOpenResult(2, SerialPort::OpenError::InvalidPort);
    QVERIFY(b.start());

    if (event == Event::ConnectRefused) {
        b.server.close();
        b.engine->link().Cmd_NIC_Connect_Click();
        b.engine->link().Tmr_Net_Connect_Timer();
        b.engine->link().Tmr_Net_Connect_Timer();
    } else {
        QVERIFY(b.connectAndAnnounce());
        b.engine->rows().Tmr_Com_Round_Timer();
        switch (event) {
        case Event::CommandToUnit:
        case Event::CommandPortClosed:
            b.peer->write(CommandFrame(2, SOUND1_FLASH));
            break;
        case Event::CommandConfirmed:
            b.peer->write(CommandFrame(2, SOUND1_FLASH));
            QTRY_VERIFY_WITH_TIMEOUT(!b.ports.port(1)->writes().isEmpty(), WAIT);
            b.ports.port(1)->receive(QByteArray::fromHex(UNIT_REPLY.toLatin1()));
            break;
        case Event::CommandsThenOff:
            b.peer->write(CommandFrame(2, SOUND1_FLASH) + CommandFrame(2, FLASH));
            QTRY_VERIFY_WITH_TIMEOUT(b.engine->link().line(2).waitingCount() == 2, WAIT);
            b.engine->link().Cmd_NIC_Connect_Click();
            break;
        case Event::CommandNoUnit:
            b.peer->write(CommandFrame(9, SOUND1_FLASH));
            break;
        case Event::CommandNotInUse:
            b.peer->write(CommandFrame(3, SOUND1_FLASH));
            break;
        case Event::ShortWrite:
            b.ports.port(1)->limitWrites(4);
            b.peer->write(CommandFrame(2, SOUND1_FLASH));
            break;
        case Event::WriteRefused:
            b.ports.port(1)->limitWrites(-1);
            b.peer->write(CommandFrame(2, SOUND1_FLASH));
            break;
        case Event::UnitReplies:
            b.ports.port(1)->receive(QByteArray::fromHex(UNIT_REPLY.toLatin1()));
            break;
        case Event::ServerCloses:
            b.peer->disconnectFromHost();
            break;
        case Event::SwitchedOff:
            b.engine->link().Cmd_NIC_Connect_Click();
            break;
        default:
            break;
        }
    }

    QList<QRegularExpression> patterns;
    for (const QString& line : std::as_const(lines))
        patterns << ExpectedLine(line, serverPort);
    QTRY_VERIFY_WITH_TIMEOUT(InOrder(b.undatedLines(), patterns), WAIT);

    // The report, which comes a reply wait later, has been sent when its line is looked for.
    if (event == Event::CommandToUnit)
        QTRY_VERIFY_WITH_TIMEOUT(b.peer->bytesAvailable() >= 5, WAIT);
    const QStringList file = b.undatedLines();
    for (const QString& line : std::as_const(absent))
        QVERIFY2(Matching(file, ExpectedLine(line, serverPort)).isEmpty(), qPrintable(line));
    // Every line the pane showed is in the file too, in the same order, from a quillon category;
    // the received command of a forwarded one only when the details are asked for.
    QVERIFY(!b.pane.isEmpty());
    QList<QRegularExpression> paneLines;
    for (const QString& line : std::as_const(b.pane)) {
        if ((!debugOn && line.startsWith(QStringLiteral("→收到"))) || paneOnly.contains(line))
            continue;
        paneLines << QRegularExpression(QStringLiteral("^(info|debug) quillon\\.[a-z.]+: ") +
                                        QRegularExpression::escape(line) + QLatin1Char('$'));
    }
    QVERIFY2(InOrder(file, paneLines), qPrintable(file.join(QLatin1Char('\n'))));
    for (const QString& line : std::as_const(paneOnly)) {
        QVERIFY2(b.pane.contains(line), qPrintable(b.pane.join(QLatin1Char('\n'))));
        QVERIFY2(!file.join(QLatin1Char('\n')).contains(line), qPrintable(line));
    }
    // Each of the extras once, not once per retry or per reader.
    for (const QRegularExpression& pattern : std::as_const(patterns))
        if (!pattern.pattern().contains(QStringLiteral("◆")))
            QCOMPARE(Matching(file, pattern).size(), 1);
}

void tst_TerminalLastingLog::refusedPingSocketsAreNotedOncePerCause()
{
    QTemporaryDir dir;
    LastingLog::Options options;
    options.directory = dir.path();
    options.standardError = [](const QByteArray&) {};
    LastingLog log(NAME, options);

    // The causes as a user without rights meets them, and one that is not about rights.
    QVERIFY(IP_Ping::NoteSocketsRefused(EACCES, EPERM));
    QVERIFY(!IP_Ping::NoteSocketsRefused(EACCES, EPERM));
    // The pair counts as a whole: the datagram cause is known already, but with another raw cause
    // it is new.
    QVERIFY(IP_Ping::NoteSocketsRefused(EACCES, EACCES));
    QVERIFY(IP_Ping::NoteSocketsRefused(EMFILE, EMFILE));
    // Still known after a different pair came in between, so all pairs are remembered and not just
    // the last one.
    QVERIFY(!IP_Ping::NoteSocketsRefused(EACCES, EACCES));

    // Read while the log is still open, so each line must have reached the file by the time the
    // call that noted it returned.
    QFile file(log.filePath(QDate::currentDate()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray& raw : file.readAll().split('\n'))
        if (!raw.isEmpty())
            lines << QString::fromUtf8(raw).remove(STAMP);
    // Five calls, of which the second and the fifth repeat a pair: 5 - 2 = 3 lines.
    QCOMPARE(lines.size(), 3);
    const QString head =
        QStringLiteral("warning quillon.terminal.ping: no ICMP socket, every ping fails: ");
    // Names the group the test runs under, so the expected text follows the user who runs it.
    const QString hint = QStringLiteral("; allow one: setcap cap_net_raw+ep on the program (raw "
                                        "socket), or net.ipv4.ping_group_range covering group %1 "
                                        "(datagram socket)")
                             .arg(::getgid());
    QCOMPARE(lines.at(0), head +
                              QStringLiteral("datagram socket: Permission denied (EACCES), raw "
                                             "socket: Operation not permitted (EPERM)") +
                              hint);
    QCOMPARE(lines.at(1), head +
                              QStringLiteral("datagram socket: Permission denied (EACCES), raw "
                                             "socket: Permission denied (EACCES)") +
                              hint);
    // Not a matter of rights: no hint that would mislead.
    QCOMPARE(lines.at(2), head + QStringLiteral("datagram socket: Too many open files (errno %1), "
                                                "raw socket: Too many open files (errno %1)")
                                     .arg(EMFILE));
}

QTEST_GUILESS_MAIN(tst_TerminalLastingLog)
#include "tst_terminallastinglog.moc"
