/*
 * Runs ser2net between a loopback TCP port and a pty of its own and describes that route for the
 * benchmark. start opens the pty and picks the port first because the configuration file names
 * both, then launches the process and connects to it. After it succeeds, path gives the pid,
 * socket and pty, and stop closes the socket before ending the process.
 */
#include "ser2netundertest.h"

#include "forwardingbench.h"
#include "loopback.h"

#include <QDir>
#include <QFile>

bool Ser2netUnderTest::start(const QString& ser2net, const QString& logDirectory, QString* error)
{
    if (!m_dir.isValid() || !m_unit.open(error))
        return false;
    const quint16 port = Loopback::freePort();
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
    // A short write counts as failure too, so ser2net is not started on a truncated configuration.
    if (!file.open(QIODevice::WriteOnly) || file.write(yaml) != yaml.size()) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.close();
    // -n: stay in the foreground, -u: no UUCP lock files.
    if (!m_program.start(ser2net,
                         {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config,
                          QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))},
                         ChildProgram::environment({}), m_dir.path(),
                         QDir(logDirectory).filePath(QStringLiteral("ser2net.log")), false, error))
        return false;
    m_socket = Loopback::connect(port, LISTEN_WAIT);
    if (m_socket < 0) {
        *error = QStringLiteral("ser2net did not accept a connection: ") + m_program.logTail();
        return false;
    }
    // Uses the pid and socket just stored, so it has to come after the connection. Accepting a
    // client alone says nothing about the serial side.
    ForwardingBench opener(path());
    if (!opener.waitUntilForwarding(1, OPEN_WAIT)) {
        *error = QStringLiteral("ser2net did not forward to its pty: ") + m_program.logTail();
        return false;
    }
    return true;
}

ForwardingPath Ser2netUnderTest::path()
{
    ForwardingPath p;
    p.name = QStringLiteral("ser2net");
    p.pid = m_program.pid();
    p.socket = m_socket;
    // The pty is lent by pointer and stays owned here, so this object must outlive the path.
    p.unit1 = &m_unit;
    p.linkFrames = false;
    return p;
}

void Ser2netUnderTest::stop()
{
    Loopback::close(m_socket);
    m_program.stop();
}
