#include "clickbench.h"

#include "barebuttongeometry.h"
#include "benchclock.h"
#include "framesequence.h"
#include "loopback.h"
#include "server/servertexts.h"
#include "windowmodule.h"
#include "windowpoints.h"
#include "xdotool.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {
const QString& SERVER_TITLE = ServerTexts::WINDOW_TITLE;
const QString BUTTON_TITLE = QStringLiteral("QuillonBenchButton");
const QString RUNTIME = QStringLiteral("runtime");
const QByteArray ANNOUNCEMENT = QByteArray::fromHex("FA010102");
constexpr int LISTEN_WAIT = 5000; // milliseconds for the server to listen after the click
constexpr int CONNECT_WAIT = 10000;
constexpr int COMMANDS = 6;
} // namespace

ClickBench::~ClickBench()
{
    // After a failed setUp() a socket can still be -1 here. The programs are stopped in this body,
    // before the destructor of m_dir removes the directory they run in.
    Loopback::close(m_serverSocket);
    Loopback::close(m_buttonSocket);
    m_serverProgram.stop();
    m_buttonProgram.stop();
}

QStringList ClickBench::environment(const QString& runtimeDirectory) const
{
    // With QT_QPA_PLATFORM=xcb Qt opens its windows on the X display named by DISPLAY, the one
    // xdotool clicks on.
    return ChildProgram::environment(
        {QStringLiteral("DISPLAY=") + m_display, QStringLiteral("QT_QPA_PLATFORM=xcb"),
         QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDirectory,
         // A lasting log of its own, in a fresh directory.
         QStringLiteral("XDG_STATE_HOME=") + runtimeDirectory + QStringLiteral("-state")},
        {QStringLiteral("WAYLAND_DISPLAY")});
}

bool ClickBench::setUp(const QString& serverPath, const QString& buttonPath)
{
    // XDG runtime directories are expected to be open to their owner alone, so the mode mkdir()
    // leaves, which depends on the umask, is narrowed to 0700. A failure here hits both programs,
    // hence the error in both results.
    const QString runtime = m_dir.filePath(RUNTIME);
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(RUNTIME) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_server.error = m_bare.error = QStringLiteral("cannot make a program directory");
        return false;
    }
    // The button is not started when the server fails, so m_bare.error then stays empty.
    return setUpServer(serverPath) && setUpButton(buttonPath);
}

bool ClickBench::setUpServer(const QString& serverPath)
{
    const QString copy = m_dir.filePath(QStringLiteral("quillon_server"));
    QString error;
    if (!QFile::copy(serverPath, copy) || !WindowModule::CopyBeside(serverPath, copy, &error)) {
        m_server.error = QStringLiteral("cannot copy ") + serverPath;
        return false;
    }
    if (!m_serverProgram.start(copy, {}, environment(m_dir.filePath(RUNTIME)), m_dir.path(),
                               QDir(m_logDirectory).filePath(QStringLiteral("server.log")), false,
                               &m_server.error))
        return false;
    m_serverWindow = m_xdotool.findWindow(m_serverProgram.pid(), SERVER_TITLE, WINDOW_WAIT);
    if (m_serverWindow.isEmpty()) {
        m_server.error =
            QStringLiteral("the server window did not show: ") + m_serverProgram.logTail();
        return false;
    }
    const quint16 port = Loopback::freePort();
    if (!m_xdotool.click(m_serverWindow, ServerPoints::PORT_FIELD) ||
        !m_xdotool.key(m_serverWindow, QStringLiteral("ctrl+a")) ||
        !m_xdotool.type(m_serverWindow, QString::number(port)) ||
        !m_xdotool.click(m_serverWindow, ServerPoints::LISTEN)) {
        m_server.error = QStringLiteral("typing the port and clicking 开始侦听 failed");
        return false;
    }
    m_serverSocket = Loopback::connect(port, LISTEN_WAIT);
    if (m_serverSocket < 0 || !Loopback::sendAll(m_serverSocket, ANNOUNCEMENT, BYTES_WAIT)) {
        m_server.error = QStringLiteral("the server did not listen on port %1").arg(port);
        return false;
    }
    // The grid row is filled when the announcement is read; a row click picks unit 1.
    BenchClock::pause(GUI_SETTLE);
    const bool picked = m_xdotool.click(m_serverWindow, ServerPoints::Row(1));
    BenchClock::pause(GUI_SETTLE);
    if (!picked || !m_xdotool.click(m_serverWindow, ServerPoints::Unit(1))) {
        m_server.error = QStringLiteral("clicking grid row 1 and unit 1 failed");
        return false;
    }
    BenchClock::pause(GUI_SETTLE);
    return true;
}

bool ClickBench::setUpButton(const QString& buttonPath)
{
    quint16 port = 0;
    // Here the benchmark listens and the program connects, so the socket must be listening before
    // the program starts with the port as its argument.
    int listener = Loopback::listen(&port);
    if (listener < 0 ||
        !m_buttonProgram.start(
            buttonPath, {QString::number(port)}, environment(m_dir.filePath(RUNTIME)), m_dir.path(),
            QDir(m_logDirectory).filePath(QStringLiteral("button.log")), false, &m_bare.error)) {
        Loopback::close(listener);
        // An error that is still empty means start() was not reached, because listen() gives no
        // text of its own.
        if (m_bare.error.isEmpty())
            m_bare.error = QStringLiteral("cannot listen for the bare button");
        return false;
    }
    m_buttonSocket = Loopback::accept(listener, CONNECT_WAIT);
    Loopback::close(listener);
    m_buttonWindow = m_xdotool.findWindow(m_buttonProgram.pid(), BUTTON_TITLE, WINDOW_WAIT);
    // Both outcomes are checked together, after one connection was accepted and the listener
    // closed.
    if (m_buttonSocket < 0 || m_buttonWindow.isEmpty()) {
        m_bare.error =
            QStringLiteral("the bare button did not connect or show: ") + m_buttonProgram.logTail();
        return false;
    }
    BenchClock::pause(GUI_SETTLE);
    return true;
}

void ClickBench::clickOnce(const QString& window, const QPoint& at, const QByteArray& expected,
                           int socket, Result* result)
{
    // A frame that came too late for an earlier click would be taken for the answer to this one.
    // The loop ends on an error or end of stream, so the socket has to be non-blocking.
    char stray[256];
    while (::read(socket, stray, sizeof stray) > 0) {
    }
    if (!m_xdotool.pressAndRelease(window, at, PRESS_SETTLE)) {
        result->error = QStringLiteral("xdotool did not take the click");
        return;
    }
    // Taken after xdotool is done, so the 30 ms between press and release are not part of the
    // sample.
    const std::int64_t released = BenchClock::nowNs();
    QByteArray got;
    if (!Loopback::readExactly(socket, FrameSequence::FRAME_SIZE, BYTES_WAIT, &got)) {
        ++result->lost;
    } else {
        // The time is taken before the bytes are compared. A wrong frame still gives a sample, a
        // lost one gives none.
        result->samplesMs.push_back(BenchClock::msSince(released));
        if (got != expected)
            ++result->wrong;
    }
    BenchClock::pause(AFTER_CLICK);
}

void ClickBench::run()
{
    const QPoint middle(BareButtonGeometry::WIDTH / 2, BareButtonGeometry::HEIGHT / 2);
    const QByteArray bareFrame = FrameSequence::linkFrame(1, 0);
    // Blocks of six of each in turn, so that a slow drift of the machine touches both alike.
    for (int block = 0; block < CLICKS / COMMANDS; ++block) {
        for (int command = 0; command < COMMANDS; ++command)
            clickOnce(m_serverWindow, ServerPoints::Command(command),
                      FrameSequence::linkFrame(1, command), m_serverSocket, &m_server);
        for (int i = 0; i < COMMANDS; ++i)
            clickOnce(m_buttonWindow, middle, bareFrame, m_buttonSocket, &m_bare);
    }
}
