#include "loopback.h"

#include "benchclock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int RETRY = 50; // milliseconds between connection attempts

sockaddr_in LoopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int Remaining(std::int64_t start, int timeout)
{
    const int left = timeout - int(BenchClock::msSince(start));
    return left > 0 ? left : 0;
}
} // namespace

int Loopback::listen(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

quint16 Loopback::freePort()
{
    quint16 port = 0;
    int fd = listen(&port);
    // Frees the port for the program that is to listen on it; nothing reserves it in between.
    // After a failed listen() the port is still 0.
    close(fd);
    return port;
}

int Loopback::accept(int listenFd, int timeout)
{
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, timeout) <= 0)
        return -1;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        tune(fd);
    return fd;
}

int Loopback::connect(quint16 port, int timeout)
{
    const std::int64_t start = BenchClock::nowNs();
    const sockaddr_in address = LoopbackAddress(port);
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            tune(fd);
            return fd;
        }
        if (fd >= 0)
            ::close(fd);
        if (Remaining(start, timeout) == 0)
            return -1;
        BenchClock::pause(RETRY);
    }
}

void Loopback::tune(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

bool Loopback::sendAll(int fd, const QByteArray& data, int timeout)
{
    const std::int64_t start = BenchClock::nowNs();
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, Remaining(start, timeout)) <= 0)
            return false;
    }
    return true;
}

bool Loopback::readExactly(int fd, qsizetype size, int timeout, QByteArray* data)
{
    const std::int64_t start = BenchClock::nowNs();
    data->clear();
    char buffer[256];
    while (data->size() < size) {
        const ssize_t n =
            ::read(fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, size - data->size())));
        if (n > 0) {
            data->append(buffer, n);
            continue;
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, Remaining(start, timeout)) <= 0)
            return false;
    }
    return true;
}

void Loopback::close(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
