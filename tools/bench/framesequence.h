#pragma once

#include <QByteArray>
#include <QtGlobal>

// The frames the benchmark sends: the stored alarm commands, in a fixed pseudo-random order
// so that a lost, doubled or swapped frame shows at the serial end.
class FrameSequence
{
public:
    static constexpr int PAYLOAD_SIZE = 9; // bytes of an alarm command
    static constexpr int FRAME_SIZE = 12;  // bytes of a command frame on the link

    // The command button (0 to 5) of frame number index.
    static int commandAt(qint64 index);
    // The 9 bytes the unit receives for a command.
    static const QByteArray& payload(int command);
    // FA 01 unit (1 to 8) + the command's 9 bytes, built by the server's own text operation.
    static QByteArray linkFrame(int unit, int command);
};
