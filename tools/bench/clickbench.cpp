#include "clickbench.h"

#include "barebuttongeometry.h"
#include "benchclock.h"
#include "framesequence.h"
#include "loopback.h"
#include "windowpoints.h"
#include "xdotoolsession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace {
const QString SERVER_TITLE = QStringLiteral("QuillonV1.0");
const QString BUTTON_TITLE = QStringLiteral("QuillonBenchButton");
const QByteArray ANNOUNCEMENT = QByteArray::fromHex("FA010102");
constexpr int LISTEN_WAIT = 5000; // milliseconds for the server to listen after the click
constexpr int CONNECT_WAIT = 10000;
} // namespace

QStringList ClickBench::environment(const QString& runtimeDirectory) const
{
    return ChildProgram::environment({QStringLiteral("DISPLAY=") + m_display,
                                      QStringLiteral("QT_QPA_PLATFORM=xcb"),
                                      QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDirectory},
                                     {QStringLiteral("WAYLAND_DISPLAY")});
}

void ClickBench::clicks(const QString& window, const std::function<QPoint(int)>& where,
                        const std::function<QByteArray(int)>& expected, int socket, Result* result)
{
    for (int i = 0; i < CLICKS; ++i) {
        char stray[256];
        while (::read(socket, stray, sizeof stray) > 0) {
        }
        const std::int64_t released = m_xdotool.pressAndRelease(window, where(i), PRESS_SETTLE);
        if (released == 0) {
            result->error = QStringLiteral("xdotool did not take the click");
            return;
        }
        QByteArray got;
        if (!Loopback::readExactly(socket, FrameSequence::FRAME_SIZE, BYTES_WAIT, &got)) {
            ++result->lost;
        } else {
            result->samplesMs.push_back(BenchClock::msSince(released));
            if (got != expected(i))
                ++result->wrong;
        }
        BenchClock::pause(AFTER_CLICK);
    }
}

ClickBench::Result ClickBench::server(const QString& serverPath)
{
    Result result;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quillon_server"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    if (!dir.isValid() || !QFile::copy(serverPath, copy) || !QDir(dir.path()).mkdir(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        result.error = QStringLiteral("cannot make the server's program directory");
        return result;
    }
    ChildProgram server;
    if (!server.start(copy, {}, environment(runtime), dir.path(),
                      QDir(m_logDirectory).filePath(QStringLiteral("server.log")), false,
                      &result.error))
        return result;
    const QString window = m_xdotool.findWindow(server.pid(), SERVER_TITLE, WINDOW_WAIT);
    if (window.isEmpty()) {
        result.error = QStringLiteral("the server window did not show: ") + server.logTail();
        return result;
    }
    const quint16 port = Loopback::freePort();
    if (!m_xdotool.click(window, ServerPoints::PORT_FIELD) ||
        !m_xdotool.typeInto(window, QStringLiteral("ctrl+a"), QString::number(port)) ||
        !m_xdotool.click(window, ServerPoints::LISTEN)) {
        result.error = QStringLiteral("typing the port and clicking 开始侦听 failed");
        return result;
    }
    int socket = Loopback::connect(port, LISTEN_WAIT);
    if (socket < 0 || !Loopback::sendAll(socket, ANNOUNCEMENT, BYTES_WAIT)) {
        result.error = QStringLiteral("the server did not listen on port %1").arg(port);
        Loopback::close(socket);
        return result;
    }
    BenchClock::pause(GUI_SETTLE);
    if (!m_xdotool.click(window, ServerPoints::row(1))) {
        result.error = QStringLiteral("clicking grid row 1 failed");
        Loopback::close(socket);
        return result;
    }
    BenchClock::pause(GUI_SETTLE);
    if (!m_xdotool.click(window, ServerPoints::unit(1))) {
        result.error = QStringLiteral("clicking unit 1 failed");
        Loopback::close(socket);
        return result;
    }
    BenchClock::pause(GUI_SETTLE);
    constexpr int COMMANDS = 6;
    clicks(
        window, [](int i) { return ServerPoints::command(i % COMMANDS); },
        [](int i) { return FrameSequence::linkFrame(1, i % COMMANDS); }, socket, &result);
    Loopback::close(socket);
    server.stop();
    return result;
}

ClickBench::Result ClickBench::bareButton(const QString& buttonPath)
{
    Result result;
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    quint16 port = 0;
    int listener = Loopback::listen(&port);
    if (!dir.isValid() || listener < 0 || !QDir(dir.path()).mkdir(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        result.error = QStringLiteral("cannot prepare the bare button");
        Loopback::close(listener);
        return result;
    }
    ChildProgram button;
    if (!button.start(buttonPath, {QString::number(port)}, environment(runtime), dir.path(),
                      QDir(m_logDirectory).filePath(QStringLiteral("button.log")), false,
                      &result.error)) {
        Loopback::close(listener);
        return result;
    }
    int socket = Loopback::accept(listener, CONNECT_WAIT);
    Loopback::close(listener);
    const QString window = m_xdotool.findWindow(button.pid(), BUTTON_TITLE, WINDOW_WAIT);
    if (socket < 0 || window.isEmpty()) {
        result.error =
            QStringLiteral("the bare button did not connect or show: ") + button.logTail();
        Loopback::close(socket);
        return result;
    }
    BenchClock::pause(GUI_SETTLE);
    const QByteArray frame = FrameSequence::linkFrame(1, 0);
    clicks(
        window,
        [](int) { return QPoint(BareButtonGeometry::WIDTH / 2, BareButtonGeometry::HEIGHT / 2); },
        [&frame](int) { return frame; }, socket, &result);
    Loopback::close(socket);
    button.stop();
    return result;
}
