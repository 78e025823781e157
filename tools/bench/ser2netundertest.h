#pragma once

#include "childprogram.h"
#include "forwardingpath.h"
#include "ptyunit.h"

#include <QTemporaryDir>

// Debian's ser2net as the black-box reference: TCP on 127.0.0.1 to one pty at 9600n81,
// configured by a YAML file of its own; ready once it forwards.
class Ser2netUnderTest
{
public:
    static constexpr int LISTEN_WAIT = 5000; // milliseconds for ser2net to accept connections
    static constexpr int OPEN_WAIT = 5000;   // milliseconds for the first frame to arrive

    bool start(const QString& ser2net, const QString& logDirectory, QString* error);
    ForwardingPath path();
    void stop();

private:
    QTemporaryDir m_dir;
    PtyUnit m_unit;
    ChildProgram m_program;
    int m_socket = -1;
};
