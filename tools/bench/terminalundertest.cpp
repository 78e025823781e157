#include "terminalundertest.h"

#include "forwardingbench.h"
#include "loopback.h"
#include "windowmodule.h"
#include "windowpoints.h"
#include "xdotool.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
const QString TITLE = QStringLiteral("QuillonBench");
const QString RUNTIME = QStringLiteral("runtime");
const QByteArray ANNOUNCEMENT = QByteArray::fromHex("FA010108"); // highest unit in use: 8
const QString CONNECT_OPTION = QStringLiteral("--connect");
const QString HEADLESS_OPTION = QStringLiteral("--headless");

QByteArray SaveIni(quint16 port)
{
    QByteArray ini =
        "[System]\r\nSoftname=" + TITLE.toLatin1() +
        "\r\nDeveloper=bench\r\nServer_IP=127.0.0.1\r\nServer_Port=" + QByteArray::number(port) +
        "\r\n";
    for (int unit = 1; unit <= 8; ++unit) {
        const bool used = unit <= TerminalUnderTest::UNIT_COUNT_HIGHEST;
        ini += "[Com" + QByteArray::number(unit) + "]\r\nEnabled=" + (used ? "1" : "0") +
               "\r\nCom_Num=" + QByteArray::number(unit) + "\r\nCom_Bps=9600\r\n";
    }
    return ini;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A copy of the program with a Save.ini and a private runtime directory for its lock.
bool MakeProgramDirectory(const QTemporaryDir& dir, const QString& terminal, quint16 port,
                          QString* copy)
{
    *copy = dir.filePath(QStringLiteral("quillon_terminal"));
    QString error;
    return dir.isValid() && QFile::copy(terminal, *copy) &&
           WindowModule::CopyBeside(terminal, *copy, &error) &&
           WriteFile(dir.filePath(QStringLiteral("Save.ini")), SaveIni(port)) &&
           QDir(dir.path()).mkdir(RUNTIME) &&
           QFile::setPermissions(dir.filePath(RUNTIME),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

QStringList TerminalUnderTest::helpOptions(const QString& terminal, const QString& logDirectory)
{
    QTemporaryDir dir;
    QString copy;
    if (!MakeProgramDirectory(dir, terminal, 1, &copy))
        return {};
    // A program without options would open its window: offscreen, and ended after a while.
    ChildProgram probe;
    QString error;
    const QString log = QDir(logDirectory).filePath(QStringLiteral("terminal-help.log"));
    if (!probe.start(
            copy, {QStringLiteral("--help")},
            ChildProgram::environment({QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                       QStringLiteral("XDG_RUNTIME_DIR=") + dir.filePath(RUNTIME)}),
            dir.path(), log, false, &error))
        return {};
    probe.waitForEnd(HELP_WAIT);
    probe.stop();
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList options;
    const QString text = QString::fromUtf8(file.readAll());
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("(--[a-z][a-z-]*)")).globalMatch(text);
    while (it.hasNext())
        options.append(it.next().captured(1));
    options.removeDuplicates();
    return options;
}

bool TerminalUnderTest::prepare(const QString& terminal, QString* error)
{
    m_listen = Loopback::listen(&m_port);
    QString copy;
    if (m_listen < 0 || !MakeProgramDirectory(m_dir, terminal, m_port, &copy)) {
        *error = QStringLiteral("cannot make the terminal's program directory");
        return false;
    }
    for (size_t k = 0; k < m_units.size(); ++k) {
        if (!m_units[k].open(error) ||
            !m_units[k].link(m_dir.filePath(QStringLiteral("COM%1").arg(k + 1)), error))
            return false;
    }
    return true;
}

bool TerminalUnderTest::start(const QString& terminal, Start how, const QStringList& options,
                              const QString& display, Xdotool* xdotool, const QString& logDirectory,
                              QString* error)
{
    if (!prepare(terminal, error))
        return false;
    QStringList arguments;
    // A lasting log of its own: no day's cap reached by an earlier run, and a cap that the
    // saturation and the flood do not reach, so that every step pays for its record.
    QStringList set{QStringLiteral("XDG_RUNTIME_DIR=") + m_dir.filePath(RUNTIME),
                    QStringLiteral("XDG_STATE_HOME=") + m_dir.filePath(QStringLiteral("state")),
                    QStringLiteral("QUILLON_LOG_CAP=%1").arg(LOG_CAP)};
    QStringList remove;
    if (how == Start::Headless) {
        arguments.append(HEADLESS_OPTION);
        if (options.contains(CONNECT_OPTION))
            arguments.append(CONNECT_OPTION);
        remove = {QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM"),
                  QStringLiteral("WAYLAND_DISPLAY")};
    } else {
        if (how == Start::ConnectOption)
            arguments.append(CONNECT_OPTION);
        set += {QStringLiteral("DISPLAY=") + display, QStringLiteral("QT_QPA_PLATFORM=xcb")};
        remove = {QStringLiteral("WAYLAND_DISPLAY")};
    }
    const QString log =
        QDir(logDirectory).filePath(QStringLiteral("terminal-%1.log").arg(int(how)));
    if (!m_program.start(m_dir.filePath(QStringLiteral("quillon_terminal")), arguments,
                         ChildProgram::environment(set, remove), m_dir.path(), log, false, error))
        return false;
    if (how == Start::Click) {
        const QString window = xdotool->findWindow(m_program.pid(), TITLE, WINDOW_WAIT);
        if (window.isEmpty() || !xdotool->click(window, TerminalPoints::CONNECT)) {
            *error = QStringLiteral("the terminal window did not show or 开始联接 could not "
                                    "be clicked: ") +
                     m_program.logTail();
            return false;
        }
    }
    m_socket = Loopback::accept(m_listen, ANNOUNCE_WAIT);
    QByteArray announcement;
    if (m_socket < 0 ||
        !Loopback::readExactly(m_socket, ANNOUNCEMENT.size(), ANNOUNCE_WAIT, &announcement)) {
        *error = QStringLiteral("the terminal did not connect and announce within %1 s: %2")
                     .arg(ANNOUNCE_WAIT / 1000)
                     .arg(m_program.logTail());
        return false;
    }
    if (announcement != ANNOUNCEMENT) {
        *error = QStringLiteral("the terminal announced %1, not %2")
                     .arg(QString::fromLatin1(announcement.toHex()),
                          QString::fromLatin1(ANNOUNCEMENT.toHex()));
        return false;
    }
    ForwardingBench opener(path());
    for (int unit = 1; unit <= UNIT_COUNT_HIGHEST; ++unit) {
        if (!opener.waitUntilForwarding(unit, PORTS_WAIT)) {
            *error = QStringLiteral("the terminal did not forward to unit %1 within %2 s")
                         .arg(unit)
                         .arg(PORTS_WAIT / 1000);
            return false;
        }
    }
    return true;
}

ForwardingPath TerminalUnderTest::path()
{
    ForwardingPath p;
    p.name = QStringLiteral("quillon_terminal");
    p.pid = m_program.pid();
    p.socket = m_socket;
    for (size_t k = 0; k < m_units.size(); ++k)
        p.units[k] = &m_units[k];
    p.unit1 = p.units[0];
    p.unit7 = p.units[6];
    p.linkFrames = true;
    p.logDirectory = m_dir.filePath(QStringLiteral("state/quillon"));
    return p;
}

// The program ends before its sockets close, so it does not see the link drop and try to connect
// again.
void TerminalUnderTest::stop()
{
    m_program.stop();
    Loopback::close(m_socket);
    Loopback::close(m_listen);
}
