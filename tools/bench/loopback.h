#pragma once

#include <QByteArray>
#include <QtGlobal>

// TCP on 127.0.0.1 with plain non-blocking descriptors and deadlines, so that the timed
// paths see nothing but send(), poll() and read().
class Loopback
{
public:
    // A listening socket on 127.0.0.1 and a port the kernel picks; -1 on failure.
    static int listen(quint16* port);
    // A port that was free a moment ago (for programs that listen themselves).
    static quint16 freePort();
    // The next connection within timeout milliseconds; -1 when none came.
    static int accept(int listenFd, int timeout);
    // Connects to 127.0.0.1:port, trying again while refused, for up to timeout milliseconds.
    static int connect(quint16 port, int timeout);
    // Non-blocking, TCP_NODELAY, close-on-exec.
    static void tune(int fd);
    // Sends everything within timeout milliseconds.
    static bool sendAll(int fd, const QByteArray& data, int timeout);
    // Reads exactly size bytes within timeout milliseconds into *data.
    static bool readExactly(int fd, qsizetype size, int timeout, QByteArray* data);
    static void close(int& fd);
};
