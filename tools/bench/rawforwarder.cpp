/*
 * Puts a forwarding program between a loopback TCP port and a fresh pty and hands out the
 * resulting path for measurement. Both start methods run the same sequence: prepare checks the
 * directory, opens the pty and picks a port, then launch starts the program, connects and waits
 * until forwarding works. path describes a usable route after a successful start, and stop ends
 * the run.
 */
#include "rawforwarder.h"

#include "forwardingbench.h"
#include "loopback.h"

#include <QDir>
#include <QFile>

quint16 RawForwarder::prepare(const QString& name, QString* error)
{
    m_name = name;
    if (!m_dir.isValid()) {
        *error = QStringLiteral("cannot make a directory for ") + name;
        return 0;
    }
    // open has already filled in error, so only the 0 is passed on; port 0 is the failure value
    // for the callers.
    if (!m_unit.open(error))
        return 0;
    const quint16 port = Loopback::freePort();
    if (port == 0)
        *error = QStringLiteral("no free loopback port for ") + name;
    return port;
}

bool RawForwarder::startSer2net(const QString& ser2net, const QString& logDirectory, QString* error)
{
    const quint16 port = prepare(QStringLiteral("ser2net"), error);
    if (port == 0)
        return false;
    const QByteArray yaml = "connection: &bench\n"
                            "  accepter: tcp,127.0.0.1," +
                            QByteArray::number(port) +
                            "\n"
                            "  connector: serialdev," +
                            QFile::encodeName(m_unit.slavePath()) +
                            ",9600n81,local\n"
                            // Answers go back at once, as the terminal's reports do.
                            "  options:\n"
                            "    chardelay: false\n";
    const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(yaml) != yaml.size()) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Closing flushes QFile's buffer, so the configuration is in the file before ser2net reads it.
    file.close();
    // -n: stay in the foreground, -u: no UUCP lock files.
    return launch(ser2net,
                  {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config,
                   QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))},
                  port, QStringLiteral("ser2net"), logDirectory, error);
}

bool RawForwarder::startFloor(const QString& forwarder, const QString& logDirectory, QString* error)
{
    const quint16 port = prepare(QStringLiteral("floor"), error);
    // The && keeps launch from running when prepare failed, and error then still holds the earlier
    // message.
    return port != 0 && launch(forwarder, {QString::number(port), m_unit.slavePath()}, port,
                               QStringLiteral("the floor forwarder"), logDirectory, error);
}

bool RawForwarder::launch(const QString& program, const QStringList& arguments, quint16 port,
                          const QString& who, const QString& logDirectory, QString* error)
{
    if (!m_program.start(program, arguments, ChildProgram::environment({}), m_dir.path(),
                         QDir(logDirectory).filePath(m_name + QStringLiteral(".log")), false,
                         error))
        return false;
    m_socket = Loopback::connect(port, LISTEN_WAIT);
    if (m_socket < 0) {
        *error = who + QStringLiteral(" did not accept a connection: ") + m_program.logTail();
        return false;
    }
    // An accepted connection does not show that the pty side works, so forwarding itself is
    // awaited too. path() can be used here because m_program and m_socket are set above.
    ForwardingBench opener(path());
    if (!opener.waitUntilForwarding(1, OPEN_WAIT)) {
        *error = who + QStringLiteral(" did not forward to its pty: ") + m_program.logTail();
        return false;
    }
    return true;
}

ForwardingPath RawForwarder::path()
{
    ForwardingPath p;
    p.name = m_name;
    p.pid = m_program.pid();
    p.socket = m_socket;
    // This points into the object itself, so the returned path must not be used after the
    // forwarder is gone.
    p.unit1 = &m_unit;
    p.linkFrames = false;
    return p;
}

void RawForwarder::stop()
{
    Loopback::close(m_socket);
    m_program.stop();
}
