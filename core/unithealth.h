#pragma once

#include <QtGlobal>

// What the server knows of one alarm unit's serial line, as the terminal reports it.
// The wire byte of each reported state is its value; Unknown is never sent: it stands for a
// terminal that has not reported (an old one, or not yet).
enum class UnitHealth : quint8
{
    Open = 0x00,   // the port is open
    Lost = 0x01,   // the port was open and failed
    Busy = 0x02,   // another program holds the port
    Absent = 0x03, // no such device
    Unknown = 0xFF,
};
