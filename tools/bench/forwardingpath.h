#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <sys/types.h>

class PtyUnit;

// One program that forwards TCP to serial, as the measurements see it: its process, the
// benchmark's end of the TCP connection and the units' ptys.
struct ForwardingPath
{
    static constexpr int UNITS = 8;

    QString name;
    pid_t pid = -1;
    int socket = -1;
    PtyUnit* unit1 = nullptr;
    PtyUnit* unit7 = nullptr; // the second unit, when the program serves several
    // Every unit the program serves, unit n at n - 1 (null where it serves none), and for a
    // program with a connection per unit (ser2net) that unit's socket (-1: socket).
    std::array<PtyUnit*, UNITS> units{};
    std::array<int, UNITS> unitSockets{-1, -1, -1, -1, -1, -1, -1, -1};
    bool linkFrames = true; // 12-byte command frames; false: the 9 serial bytes raw
    QString logDirectory;   // the program's lasting log; empty when it keeps none

    // What goes on the wire for one command to a unit.
    QByteArray wire(int unit, int command) const;
    // What the program owes back per command: a numbered report, or the unit's answer.
    int backPerCommand(bool answered) const;
    // The socket the frames for a unit go to.
    int socketFor(int unit) const;
    // The units served, in order (1 to 8).
    QList<int> servedUnits() const;
};
