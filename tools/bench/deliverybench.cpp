#include "deliverybench.h"

#include "benchclock.h"
#include "loopback.h"
#include "server/servertexts.h"
#include "windowmodule.h"
#include "windowpoints.h"
#include "xdotool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {
const QString& SERVER_TITLE = ServerTexts::WINDOW_TITLE;
const QString TERMINAL_TITLE = QStringLiteral("QuillonDeliveryBench");
const QString RUNTIME = QStringLiteral("runtime");
const QString STATE = QStringLiteral("state");
const QString ANNOUNCED = QStringLiteral("→收到【FA010101】报警器个数信息");
const QString CONFIRMED_LINE = QStringLiteral("alarm panel state line: 报警器1：已执行");
const QString STAMP_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
// Ten characters of date, a space and twelve of time. This has to change together with
// STAMP_FORMAT, or no stamp parses and each wait for a line fails.
constexpr int STAMP_LENGTH = 23; // characters of the lasting log's date and time
const QByteArray ANSWER = QByteArray::fromHex("0110001A0001200E");
constexpr qsizetype FRAME_BYTES = 9;
constexpr int COMMANDS = 6;
constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t HALF_MS_NS = NS_PER_MS / 2;

QByteArray SaveIni(quint16 port)
{
    QByteArray ini =
        "[System]\r\nSoftname=" + TERMINAL_TITLE.toLatin1() +
        "\r\nDeveloper=bench\r\nServer_IP=127.0.0.1\r\nServer_Port=" + QByteArray::number(port) +
        "\r\n";
    for (int unit = 1; unit <= 8; ++unit)
        ini += "[Com" + QByteArray::number(unit) + "]\r\nEnabled=" + (unit == 1 ? "1" : "0") +
               "\r\nCom_Num=" + QByteArray::number(unit) + "\r\nCom_Bps=9600\r\n";
    return ini;
}

bool PrivateDirectory(const QTemporaryDir& dir, const QString& name)
{
    return QDir(dir.path()).mkdir(name) &&
           QFile::setPermissions(dir.filePath(name),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::int64_t RealNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Ms(std::int64_t ns)
{
    return double(ns) / 1e6;
}
} // namespace

DeliveryBench::~DeliveryBench()
{
    // The client goes before the server it is connected to, and both before the temporary
    // directories are removed with the members.
    m_terminal.stop();
    m_server.stop();
}

QStringList DeliveryBench::environment(const QString& runtime, const QString& state) const
{
    return ChildProgram::environment(
        {QStringLiteral("DISPLAY=") + m_display, QStringLiteral("QT_QPA_PLATFORM=xcb"),
         // The alarm panel's state line, whose time ends the measurement, is a detail.
         QStringLiteral("QT_LOGGING_RULES=quillon.server.alarm.debug=true"),
         QStringLiteral("XDG_RUNTIME_DIR=") + runtime, QStringLiteral("XDG_STATE_HOME=") + state},
        {QStringLiteral("WAYLAND_DISPLAY")});
}

bool DeliveryBench::setUp(const QString& serverPath, const QString& terminalPath)
{
    m_realMinusMonotonicNs = RealNs() - BenchClock::nowNs();
    const quint16 port = Loopback::freePort();
    if (!startServer(serverPath, port) || !startTerminal(terminalPath, port))
        return false;
    if (waitForLine(ANNOUNCED, CONNECT_WAIT) < 0) {
        m_result.error = QStringLiteral("the terminal did not announce itself to the server: ") +
                         m_terminal.logTail();
        return false;
    }
    // The grid row is filled when the announcement is read; a row click picks unit 1.
    BenchClock::pause(GUI_SETTLE);
    if (!m_xdotool.click(m_window, ServerPoints::Row(1))) {
        m_result.error = QStringLiteral("clicking grid row 1 failed");
        return false;
    }
    BenchClock::pause(GUI_SETTLE);
    // Pressed until the terminal's serial round has opened COM1 and the frame arrives.
    const std::int64_t start = BenchClock::nowNs();
    while (BenchClock::msSince(start) < PORTS_WAIT) {
        if (!m_xdotool.click(m_window, ServerPoints::Command(0))) {
            m_result.error = QStringLiteral("clicking a command button failed");
            return false;
        }
        if (waitForFrame(FRAME_WAIT / 2) >= 0 && answer() &&
            waitForLine(CONFIRMED_LINE, LINE_WAIT) >= 0)
            return true;
    }
    m_result.error = QStringLiteral("no command reached unit 1 and came back confirmed within "
                                    "%1 s: ")
                         .arg(PORTS_WAIT / 1000) +
                     m_terminal.logTail();
    return false;
}

bool DeliveryBench::startServer(const QString& serverPath, quint16 port)
{
    const QString copy = m_serverDir.filePath(QStringLiteral("quillon_server"));
    if (!m_serverDir.isValid() || !PrivateDirectory(m_serverDir, RUNTIME) ||
        !PrivateDirectory(m_serverDir, STATE) || !QFile::copy(serverPath, copy) ||
        !WindowModule::CopyBeside(serverPath, copy, &m_result.error)) {
        m_result.error = QStringLiteral("cannot make the server's program directory");
        return false;
    }
    m_serverLog = QDir(m_logDirectory).filePath(QStringLiteral("delivery-server.log"));
    if (!m_server.start(copy, {},
                        environment(m_serverDir.filePath(RUNTIME), m_serverDir.filePath(STATE)),
                        m_serverDir.path(), m_serverLog, false, &m_result.error))
        return false;
    m_window = m_xdotool.findWindow(m_server.pid(), SERVER_TITLE, WINDOW_WAIT);
    if (m_window.isEmpty()) {
        m_result.error = QStringLiteral("the server window did not show: ") + m_server.logTail();
        return false;
    }
    if (!m_xdotool.click(m_window, ServerPoints::PORT_FIELD) ||
        !m_xdotool.key(m_window, QStringLiteral("ctrl+a")) ||
        !m_xdotool.type(m_window, QString::number(port)) ||
        !m_xdotool.click(m_window, ServerPoints::LISTEN)) {
        m_result.error = QStringLiteral("typing the port and clicking 开始侦听 failed");
        return false;
    }
    return true;
}

bool DeliveryBench::startTerminal(const QString& terminalPath, quint16 port)
{
    const QString copy = m_terminalDir.filePath(QStringLiteral("quillon_terminal"));
    QFile ini(m_terminalDir.filePath(QStringLiteral("Save.ini")));
    const QByteArray contents = SaveIni(port);
    if (!m_terminalDir.isValid() || !PrivateDirectory(m_terminalDir, RUNTIME) ||
        !PrivateDirectory(m_terminalDir, STATE) || !QFile::copy(terminalPath, copy) ||
        !WindowModule::CopyBeside(terminalPath, copy, &m_result.error) ||
        !ini.open(QIODevice::WriteOnly) || ini.write(contents) != contents.size()) {
        m_result.error = QStringLiteral("cannot make the terminal's program directory");
        return false;
    }
    ini.close();
    if (!m_unit.open(&m_result.error) ||
        !m_unit.link(m_terminalDir.filePath(QStringLiteral("COM1")), &m_result.error))
        return false;
    const QStringList environment = ChildProgram::environment(
        {QStringLiteral("XDG_RUNTIME_DIR=") + m_terminalDir.filePath(RUNTIME),
         QStringLiteral("XDG_STATE_HOME=") + m_terminalDir.filePath(STATE)},
        {QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM"),
         QStringLiteral("WAYLAND_DISPLAY")});
    return m_terminal.start(copy, {QStringLiteral("--headless"), QStringLiteral("--connect")},
                            environment, m_terminalDir.path(),
                            QDir(m_logDirectory).filePath(QStringLiteral("delivery-terminal.log")),
                            false, &m_result.error);
}

// Reads on from m_logRead, adds the bytes to m_logPartial and cuts at the last newline. If
// "ab\ncd" was added, "ab" is returned and "cd" kept; after a further "e\n" the next call returns
// "cde". A log that cannot be opened yet gives an empty list, and the caller's next look tries
// again.
QStringList DeliveryBench::newLogLines()
{
    QFile file(m_serverLog);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logRead))
        return {};
    const QByteArray bytes = file.readAll();
    m_logRead += bytes.size();
    m_logPartial += bytes;
    const qsizetype end = m_logPartial.lastIndexOf('\n');
    if (end < 0)
        return {};
    // Decoding stops at a newline, so a multi-byte UTF-8 character split between two reads is not
    // decoded in halves. The texts searched for contain such characters.
    const QString text = QString::fromUtf8(m_logPartial.first(end));
    m_logPartial.remove(0, end + 1);
    return text.split(QLatin1Char('\n'));
}

// The first matching line wins. Lines read in the same batch after it are dropped, so waits have
// to follow the order in which the server logs. The log is looked at before the timeout is
// checked, so even a timeout of 0 gets one look.
std::int64_t DeliveryBench::waitForLine(const QString& text, int timeout)
{
    const std::int64_t start = BenchClock::nowNs();
    for (;;) {
        for (const QString& line : newLogLines()) {
            if (!line.contains(text))
                continue;
            const QDateTime stamp = QDateTime::fromString(line.left(STAMP_LENGTH), STAMP_FORMAT);
            // A matching line without a readable stamp ends the wait at once, with the same -1 as
            // a timeout.
            if (!stamp.isValid())
                return -1;
            // A stamp ending in .345 stands for any moment from .345 up to .346 and is read as
            // .3455, which keeps the error within half a millisecond.
            return stamp.toMSecsSinceEpoch() * NS_PER_MS + HALF_MS_NS - m_realMinusMonotonicNs;
        }
        if (BenchClock::msSince(start) >= timeout)
            return -1;
        BenchClock::pause(LINE_POLL);
    }
}

std::int64_t DeliveryBench::waitForFrame(int timeout)
{
    QByteArray got;
    const std::int64_t start = BenchClock::nowNs();
    for (;;) {
        // Drained before the poll, so that bytes already waiting count at once. Pieces of a frame
        // add up in got until there are nine bytes.
        m_unit.drain(&got);
        if (got.size() >= FRAME_BYTES)
            return BenchClock::nowNs();
        // Cutting off the fraction rounds the rest up: after 1999.6 of 2000 ms one millisecond is
        // left, so poll() is not called with 0 in a busy loop.
        const int left = timeout - int(BenchClock::msSince(start));
        if (left <= 0)
            return -1;
        pollfd fd{m_unit.master(), POLLIN, 0};
        ::poll(&fd, 1, left);
    }
}

// Bytes written to the master side are what the terminal reads from its serial port. A partial
// write counts as no answer.
bool DeliveryBench::answer()
{
    return ::write(m_unit.master(), ANSWER.constData(), size_t(ANSWER.size())) == ANSWER.size();
}

void DeliveryBench::run()
{
    for (int press = 0; press < PRESSES; ++press) {
        m_unit.drain();
        newLogLines();
        if (!m_xdotool.pressAndRelease(m_window, ServerPoints::Command(press % COMMANDS),
                                       PRESS_SETTLE)) {
            m_result.error = QStringLiteral("xdotool did not take the press");
            return;
        }
        const std::int64_t released = BenchClock::nowNs();
        const std::int64_t framed = waitForFrame(FRAME_WAIT);
        const bool answered = framed >= 0 && answer();
        const std::int64_t replied = BenchClock::nowNs();
        const std::int64_t shown = answered ? waitForLine(CONFIRMED_LINE, LINE_WAIT) : -1;
        if (shown < 0) {
            ++m_result.lost;
        } else {
            const std::int64_t unit = replied - framed;
            m_result.unitMs.push_back(Ms(unit));
            m_result.toUnitMs.push_back(Ms(framed - released));
            m_result.backMs.push_back(Ms(shown - replied));
            m_result.addedMs.push_back(Ms(shown - released - unit));
        }
        BenchClock::pause(AFTER_PRESS);
    }
}
