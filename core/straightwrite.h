#pragma once

#include <QByteArrayView>
#include <QIODevice>

// Bytes written straight to a device's non-blocking descriptor, without its buffer and the round
// of its write notifier; what the descriptor does not take now the device writes later. Only
// when the device holds nothing unsent, so that the order stays.
namespace StraightWrite {
enum class Descriptor
{
    Socket,   // send(): no SIGPIPE from a peer that is gone
    Terminal, // write(): a tty or pty
};

// fd < 0 sends everything through the device. The count taken by the descriptor and the device
// together; the device's own error, if it refuses the rest, is its to report.
qint64 Write(QIODevice& device, int fd, Descriptor kind, QByteArrayView bytes);
} // namespace StraightWrite
