/*
 * Runs the simulator as a child process and learns what it did from its growing text output.
 * start() returns once each requested port has its ready line; after that, frameLines() filters
 * the whole output anew on each call. takeFrames() and waitForFrame() advance the same per-port
 * count in m_taken, so a line handed out by one is not repeated by the other.
 */
#include "alarmsimulator.h"

#include <QTest>

namespace {
const QString SIMULATOR = QStringLiteral(ALARMSIM_PATH);
const QString READY = QStringLiteral("ready COM%1 -> ");
// "01:24:33.512 COM2 01 10 ...": time, then the port.
const QString READY_LINE = QStringLiteral("ready ");
// The spaces on both sides keep COM1 from matching a line of COM12.
const QString FRAME_PORT = QStringLiteral(" COM%1 ");
} // namespace

bool AlarmSimulator::start(const QString& directory, const QList<int>& ports, QString* error,
                           bool reply)
{
    m_ports = ports;
    // The counts index into one run's output, and each start gets a new log; old counts would skip
    // its first frames.
    m_taken.clear();
    QStringList arguments{QStringLiteral("--dir"), directory};
    for (const int port : ports)
        arguments << QStringLiteral("--port") << QString::number(port);
    if (!reply)
        arguments << QStringLiteral("--no-reply");
    if (!m_process.start(SIMULATOR, arguments, QProcessEnvironment::systemEnvironment())) {
        *error = QStringLiteral("quillon_alarmsim did not start");
        return false;
    }
    const bool ready = QTest::qWaitFor(
        [&] {
            const QString text = m_process.output();
            for (const int port : ports) {
                // A missing ready line ends the wait early if the process has died, so a crash
                // does not cost the full READY_WAIT; the check after the wait tells the two cases
                // apart.
                if (!text.contains(READY.arg(port)))
                    return !m_process.running();
            }
            return true;
        },
        READY_WAIT);
    if (!ready || !m_process.running()) {
        *error = QStringLiteral("quillon_alarmsim did not report its ports ready: ") +
                 m_process.output();
        return false;
    }
    return true;
}

bool AlarmSimulator::stop()
{
    return m_process.stop();
}

QStringList AlarmSimulator::frameLines(int port)
{
    QStringList lines;
    const QStringList all = m_process.output().split(QLatin1Char('\n'));
    // The last piece may be a line still being written.
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        // A ready line also holds the port between spaces, so it has to be excluded by its
        // beginning.
        if (all[i].contains(FRAME_PORT.arg(port)) && !all[i].startsWith(READY_LINE))
            lines.append(all[i]);
    }
    return lines;
}

QStringList AlarmSimulator::takeFrames(int port)
{
    const QStringList lines = frameLines(port);
    const int taken = m_taken.value(port);
    m_taken[port] = int(lines.size());
    return lines.mid(taken);
}

QString AlarmSimulator::waitForFrame(int port, int timeout)
{
    QString line;
    const bool arrived = QTest::qWaitFor(
        [&] {
            const QStringList lines = frameLines(port);
            const int taken = m_taken.value(port);
            if (lines.size() <= taken)
                return false;
            line = lines[taken];
            m_taken[port] = taken + 1;
            return true;
        },
        timeout);
    return arrived ? line : QString();
}
