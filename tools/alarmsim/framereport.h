#pragma once

#include <QByteArray>
#include <QString>

constexpr int ALARM_FRAME_SIZE = 9; // bytes of one register write to an alarm unit

// What a simulated unit makes of one 9-byte frame: a plain description and whether to answer.
struct FrameReport
{
    QString text;
    bool good = false; // a well-formed register write with a right CRC: the unit answers it

    static FrameReport inspect(const QByteArray& frame);
    // The unit's reply to a good write: address, function, register, count and their CRC.
    static QByteArray writeReply();
};

// Bytes as upper-case hex pairs separated by blanks, e.g. "01 10 00 1A".
QString HexBytes(const QByteArray& bytes);
