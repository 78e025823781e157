#pragma once

#include "childprogram.h"
#include "forwardingpath.h"
#include "ptyunit.h"

#include <QTemporaryDir>

// The benchmark's own do-nothing C forwarder as the floor: TCP on 127.0.0.1 to one pty and
// back with poll(), read() and write() only; ready once it forwards.
class FloorUnderTest
{
public:
    static constexpr int LISTEN_WAIT = 5000; // milliseconds for the forwarder to listen
    static constexpr int OPEN_WAIT = 5000;   // milliseconds for the first frame to arrive

    bool start(const QString& forwarder, const QString& logDirectory, QString* error);
    ForwardingPath path();
    void stop();

private:
    QTemporaryDir m_dir;
    PtyUnit m_unit;
    ChildProgram m_program;
    int m_socket = -1;
};
