#include "standarderror.h"

#include "sharedtexts.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/stat.h>

StandardError::StandardError(int fd) : m_fd(fd)
{
    struct stat info
    {
    };
    m_regularFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

void StandardError::write(QByteArrayView bytes)
{
    const qsizetype room = KEPT - m_waiting.size();
    if (bytes.size() > room) {
        // Whole lines only: what follows the last one that fits goes.
        const qsizetype cut = room > 0 ? bytes.first(room).lastIndexOf('\n') + 1 : 0;
        m_dropped += bytes.size() - cut;
        bytes = bytes.first(cut);
    }
    m_waiting.append(bytes);
    if (!drain() || m_dropped == 0)
        return;
    m_waiting = SharedTexts::StandardErrorDroppedNote(std::exchange(m_dropped, 0)).toUtf8();
    drain();
}

bool StandardError::drain()
{
    while (!m_waiting.isEmpty()) {
        // A regular file always polls writable: one write, no poll() before it.
        if (!m_regularFile) {
            pollfd ready{m_fd, POLLOUT, 0};
            if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLOUT))
                return false;
        }
        // A pipe that polls writable takes PIPE_BUF bytes without waiting.
        const ssize_t n = ::write(
            m_fd, m_waiting.constData(),
            size_t(m_regularFile ? m_waiting.size() : qMin<qsizetype>(m_waiting.size(), PIPE_BUF)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return false;
        if (n <= 0) {
            // Closed or broken: nothing will ever take these bytes.
            m_waiting.clear();
            return true;
        }
        m_waiting.remove(0, n);
    }
    return true;
}
