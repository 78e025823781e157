#include "rawforwarder.h"

#include "forwardingbench.h"
#include "loopback.h"

#include <QDir>
#include <QFile>

quint16 RawForwarder::prepare(const QString& name, int units, QString* error)
{
    m_name = name;
    m_unitCount = units;
    if (!m_dir.isValid()) {
        *error = QStringLiteral("cannot make a directory for ") + name;
        return 0;
    }
    for (int k = 0; k < units; ++k) {
        if (!m_units[size_t(k)].open(error))
            return 0;
        m_ports[size_t(k)] = Loopback::freePort();
        if (m_ports[size_t(k)] == 0) {
            *error = QStringLiteral("no free loopback port for ") + name;
            return 0;
        }
    }
    return m_ports[0];
}

bool RawForwarder::startSer2net(const QString& ser2net, const QString& logDirectory, QString* error)
{
    const quint16 port = prepare(QStringLiteral("ser2net"), ForwardingPath::UNITS, error);
    if (port == 0)
        return false;
    QByteArray yaml;
    for (int k = 0; k < m_unitCount; ++k)
        yaml += "connection: &bench" + QByteArray::number(k + 1) +
                "\n"
                "  accepter: tcp,127.0.0.1," +
                QByteArray::number(m_ports[size_t(k)]) +
                "\n"
                "  connector: serialdev," +
                QFile::encodeName(m_units[size_t(k)].slavePath()) +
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
    file.close();
    // -n: stay in the foreground, -u: no UUCP lock files.
    return launch(ser2net,
                  {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config,
                   QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))},
                  port, QStringLiteral("ser2net"), logDirectory, error);
}

bool RawForwarder::startFloor(const QString& forwarder, const QString& logDirectory, QString* error)
{
    const quint16 port = prepare(QStringLiteral("floor"), 1, error);
    return port != 0 && launch(forwarder, {QString::number(port), m_units[0].slavePath()}, port,
                               QStringLiteral("the floor forwarder"), logDirectory, error);
}

bool RawForwarder::launch(const QString& program, const QStringList& arguments, quint16 port,
                          const QString& who, const QString& logDirectory, QString* error)
{
    if (!m_program.start(program, arguments, ChildProgram::environment({}), m_dir.path(),
                         QDir(logDirectory).filePath(m_name + QStringLiteral(".log")), false,
                         error))
        return false;
    for (int k = 0; k < m_unitCount; ++k) {
        m_sockets[size_t(k)] = Loopback::connect(k == 0 ? port : m_ports[size_t(k)], LISTEN_WAIT);
        if (m_sockets[size_t(k)] < 0) {
            *error = who + QStringLiteral(" did not accept a connection: ") + m_program.logTail();
            return false;
        }
    }
    m_socket = m_sockets[0];
    ForwardingBench opener(path());
    for (int unit = 1; unit <= m_unitCount; ++unit) {
        if (!opener.waitUntilForwarding(unit, OPEN_WAIT)) {
            *error = who + QStringLiteral(" did not forward to the pty of unit %1: ").arg(unit) +
                     m_program.logTail();
            return false;
        }
    }
    return true;
}

ForwardingPath RawForwarder::path()
{
    ForwardingPath p;
    p.name = m_name;
    p.pid = m_program.pid();
    p.socket = m_socket;
    for (int k = 0; k < m_unitCount; ++k) {
        p.units[size_t(k)] = &m_units[size_t(k)];
        p.unitSockets[size_t(k)] = m_sockets[size_t(k)];
    }
    p.unit1 = p.units[0];
    p.linkFrames = false;
    return p;
}

void RawForwarder::stop()
{
    for (int& socket : m_sockets)
        Loopback::close(socket);
    m_socket = -1;
    m_program.stop();
}
