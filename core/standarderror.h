#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <unistd.h>

// Standard error as the lasting log writes it, without ever holding the event loop: a reader
// that does not keep up (a pipe that is full) takes what it can now, the rest waits here up to
// KEPT bytes, and what does not fit is dropped, counted and told once the reader takes bytes
// again. The daily file keeps every line all the same.
class StandardError
{
public:
    static constexpr qsizetype KEPT = 256 * 1024; // bytes

    explicit StandardError(int fd = STDERR_FILENO);

    void write(QByteArrayView bytes);
    // Bytes not yet taken by the reader, and bytes dropped since the last note.
    qsizetype waiting() const { return m_waiting.size(); }
    qint64 dropped() const { return m_dropped; }

private:
    // Writes what the reader takes now; true when nothing waits.
    bool drain();

    int m_fd = STDERR_FILENO;
    bool m_regularFile = false; // never full: written whole, without a look first
    QByteArray m_waiting;
    qint64 m_dropped = 0;
};
