/*
 * Puts the C forwarder between a loopback port and a pty and describes the result as a
 * ForwardingPath for the benchmark. path() is of use after start() has succeeded, as the pid and
 * the socket come from there. It hands out a pointer to the pty held here, so this object must
 * outlive the path.
 */
#include "floorundertest.h"

#include "forwardingbench.h"
#include "loopback.h"

#include <QDir>

bool FloorUnderTest::start(const QString& forwarder, const QString& logDirectory, QString* error)
{
    if (!m_dir.isValid() || !m_unit.open(error))
        return false;
    const quint16 port = Loopback::freePort();
    if (!m_program.start(forwarder, {QString::number(port), m_unit.slavePath()},
                         ChildProgram::environment({}), m_dir.path(),
                         QDir(logDirectory).filePath(QStringLiteral("floor.log")), false, error))
        return false;
    m_socket = Loopback::connect(port, LISTEN_WAIT);
    if (m_socket < 0) {
        *error = QStringLiteral("the floor forwarder did not accept a connection: ") +
                 m_program.logTail();
        return false;
    }
    // A connection can be made before the forwarder has opened its device, so a frame is sent
    // through to the pty as proof.
    ForwardingBench opener(path());
    if (!opener.waitUntilForwarding(1, OPEN_WAIT)) {
        *error = QStringLiteral("the floor forwarder did not forward to its pty: ") +
                 m_program.logTail();
        return false;
    }
    return true;
}

ForwardingPath FloorUnderTest::path()
{
    ForwardingPath p;
    p.name = QStringLiteral("floor");
    p.pid = m_program.pid();
    p.socket = m_socket;
    p.unit1 = &m_unit;
    p.linkFrames = false;
    return p;
}

void FloorUnderTest::stop()
{
    // The forwarder ends by itself when its connection closes; stop() then deals with the process.
    Loopback::close(m_socket);
    m_program.stop();
}
