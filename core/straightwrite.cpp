/*
 * Offers bytes to the descriptor first, hands the device what is left and returns the sum of both.
 */
#include "straightwrite.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace StraightWrite {

qint64 Write(QIODevice& device, int fd, Descriptor kind, QByteArrayView bytes)
{
    qsizetype done = 0;
    if (fd >= 0 && device.bytesToWrite() == 0) {
        while (done < bytes.size()) {
            const char* data = bytes.data() + done;
            const size_t size = size_t(bytes.size() - done);
            // MSG_DONTWAIT keeps this send() from blocking; write() relies on the descriptor's own
            // non-blocking mode.
            const ssize_t n = kind == Descriptor::Socket
                                  ? ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                  : ::write(fd, data, size);
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // full, or an error the device reports when it tries the rest
        }
    }
    // Empty input ends here too, returning 0 without touching the device.
    if (done == bytes.size())
        return done;
    const qint64 rest = device.write(bytes.data() + done, bytes.size() - done);
    // With 60 of 100 bytes taken above, a refusal by the device returns 60, not -1.
    return rest < 0 ? done : done + rest;
}

} // namespace StraightWrite
