/* The floor of the forwarding benchmark: TCP on 127.0.0.1 to one serial device and back, with
 * nothing but poll(), read() and write(). Usage: quillon_bench_floor PORT DEVICE */
#define _GNU_SOURCE /* accept4 */
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

/* Repeats write() until all bytes are taken, since one call may take a part of them. An
   interrupted call is tried again; -1 means that some bytes may already have gone out. */
static int write_all(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, (size_t)size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        size -= n;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s PORT DEVICE\n", argv[0]);
        return 2;
    }
    const int one = 1;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[1]));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* Has to come before bind() to have an effect on it. A failed socket() is caught by the next
       check. */
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        perror("listen");
        return 1;
    }
    /* O_NOCTTY keeps the device from becoming the controlling terminal of the process. */
    const int device = open(argv[2], O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios line;
    if (device < 0 || tcgetattr(device, &line) != 0) {
        perror(argv[2]);
        return 1;
    }
    /* Without raw mode the line discipline could echo, translate or hold back bytes, and binary
       frames would not pass unchanged. */
    cfmakeraw(&line);
    cfsetispeed(&line, B9600);
    cfsetospeed(&line, B9600);
    line.c_cflag |= CLOCAL | CREAD;
    tcsetattr(device, TCSANOW, &line);
    /* Clients can connect from listen() on, before this line runs; what they send waits in the
       socket. One connection is served, and the process ends with it. */
    const int peer = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (peer < 0) {
        perror("accept");
        return 1;
    }
    /* Otherwise small writes could be held back until earlier data is acknowledged. */
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    /* One buffer serves both directions because each read is written out in full before the next. */
    static char buffer[65536];
    struct pollfd p[2] = {{peer, POLLIN, 0}, {device, POLLIN, 0}};
    for (;;) {
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        /* Any event counts, not just POLLIN, so that a hangup or an error also reaches read() and
           ends the program. */
        if (p[0].revents) {
            const ssize_t n = read(peer, buffer, sizeof buffer);
            if (n <= 0)
                return 0; /* the benchmark closed the connection */
            if (write_all(device, buffer, n) != 0)
                return 1;
        }
        if (p[1].revents & POLLIN) {
            const ssize_t n = read(device, buffer, sizeof buffer);
            if (n > 0 && write_all(peer, buffer, n) != 0)
                return 1;
        }
    }
}
