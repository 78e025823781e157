#pragma once

#include "childprocess.h"

#include <QHash>
#include <QList>
#include <QString>

// quillon_alarmsim serving some COM ports of a program directory, and the frames it reported.
class AlarmSimulator
{
public:
    static constexpr int READY_WAIT = 5000; // milliseconds for the links to exist

    // False with the simulator's output in *error. Units that do not reply are silent
    // (--no-reply) but still report the frames they receive.
    bool start(const QString& directory, const QList<int>& ports, QString* error,
               bool reply = true);
    // SIGTERM: the simulator removes its links, as when a device is unplugged.
    bool stop();

    // Frame lines of port n ("COMn") not yet taken; each line is taken once.
    QStringList takeFrames(int port);
    // Waits up to timeout milliseconds for the next frame line of port n; empty when none.
    QString waitForFrame(int port, int timeout);
    QString output() { return m_process.output(); }
    bool running() const { return m_process.running(); }

private:
    QStringList frameLines(int port);

    ChildProcess m_process;
    QList<int> m_ports;
    QHash<int, int> m_taken; // per port, frame lines already taken
};
