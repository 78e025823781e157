#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

class PtyUnit;

// One program that forwards TCP to serial, as the measurements see it: its process, the
// benchmark's end of the TCP connection and the units' ptys.
struct ForwardingPath
{
    QString name;
    pid_t pid = -1;
    int socket = -1;
    PtyUnit* unit1 = nullptr;
    PtyUnit* unit7 = nullptr; // the second unit, when the program serves several
    bool linkFrames = true;   // 12-byte command frames; false: the 9 serial bytes raw
    QString logDirectory;     // the program's lasting log; empty when it keeps none

    // What goes on the wire for one command to a unit.
    QByteArray wire(int unit, int command) const;
    // What the program owes back per command: a numbered report, or the unit's answer.
    int backPerCommand(bool answered) const;
};
