/*
 * Creates a pseudo-terminal pair, holds both descriptors until destruction and collects what a
 * program writes to the slave side. open must succeed before link, which points a symbolic link at
 * the slave path that open stored, and before drain, which reads the master.
 */
#include "ptyunit.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int NAME_SIZE = 128;
constexpr int READ_CHUNK = 65536; // bytes per read
} // namespace

PtyUnit::~PtyUnit()
{
    // m_linkPath is set only once symlink has succeeded, so a file that already stood at that path
    // is not removed here.
    if (!m_linkPath.isEmpty())
        ::unlink(QFile::encodeName(m_linkPath).constData());
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PtyUnit::open(QString* error)
{
    // Raw from the start: no echo, no newline mapping may change the bytes before the
    // program under test sets its own line.
    termios line{};
    ::cfmakeraw(&line);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    char name[NAME_SIZE] = {};
    if (::openpty(&m_master, &m_slave, name, &line, nullptr) != 0) {
        *error = QStringLiteral("openpty failed: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QFile::decodeName(name);
    return true;
}

bool PtyUnit::link(const QString& linkPath, QString* error)
{
    if (::symlink(QFile::encodeName(m_slavePath).constData(),
                  QFile::encodeName(linkPath).constData()) != 0) {
        *error = QStringLiteral("cannot link %1 to %2").arg(linkPath, m_slavePath);
        return false;
    }
    m_linkPath = linkPath;
    return true;
}

qsizetype PtyUnit::drain(QByteArray* into)
{
    char buffer[READ_CHUNK];
    qsizetype total = 0;
    // The master is non-blocking, so read fails with EAGAIN once nothing is waiting, and that ends
    // the loop. An interrupted read is retried, so a signal does not cut the count short.
    for (;;) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            total += got;
            if (into)
                into->append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return total;
    }
}
