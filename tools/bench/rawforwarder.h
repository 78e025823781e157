#pragma once

#include "childprogram.h"
#include "forwardingpath.h"
#include "ptyunit.h"

#include <QStringList>
#include <QTemporaryDir>

// A reference beside quillon that forwards the serial bytes raw, TCP on 127.0.0.1 to ptys:
// Debian's ser2net at 9600n81 (the black box, configured by a YAML file of its own), with a
// connection of its own for each of 8 units as it serves them, or the benchmark's do-nothing C
// forwarder (the floor, poll(), read() and write() only) for unit 1. Ready once it forwards.
class RawForwarder
{
public:
    static constexpr int LISTEN_WAIT = 5000; // milliseconds for it to accept connections
    static constexpr int OPEN_WAIT = 5000;   // milliseconds for the first frame to arrive

    bool startSer2net(const QString& ser2net, const QString& logDirectory, QString* error);
    bool startFloor(const QString& forwarder, const QString& logDirectory, QString* error);
    ForwardingPath path();
    void stop();

private:
    // Its directory and units' ptys; the port it is to listen on for unit 1 (those of the
    // others in m_ports), 0 on failure.
    quint16 prepare(const QString& name, int units, QString* error);
    // Starts program with arguments listening on port and waits until it forwards; who names
    // it in messages.
    bool launch(const QString& program, const QStringList& arguments, quint16 port,
                const QString& who, const QString& logDirectory, QString* error);

    QString m_name; // of the path, in the log directory's file names
    QTemporaryDir m_dir;
    std::array<PtyUnit, ForwardingPath::UNITS> m_units; // only the first for the floor
    int m_unitCount = 1;
    std::array<quint16, ForwardingPath::UNITS> m_ports{};
    ChildProgram m_program;
    int m_socket = -1;
    std::array<int, ForwardingPath::UNITS> m_sockets{-1, -1, -1, -1, -1, -1, -1, -1};
};
