#pragma once

#include <QByteArray>
#include <QtGlobal>

// Compares the bytes arriving at a unit with the payloads of FrameSequence from a given
// frame number on: counts whole frames that match and remembers the first that does not.
class StreamChecker
{
public:
    explicit StreamChecker(qint64 firstIndex = 0) : m_next(firstIndex), m_first(firstIndex) {}

    void feed(const QByteArray& bytes);
    // Frames that arrived in order and unchanged, before any mismatch.
    qint64 matched() const { return m_next - m_first; }
    // Every byte that arrived, as frames (may include a partial one).
    qint64 bytes() const { return m_bytes; }
    bool broken() const { return m_brokenAt >= 0; }
    // The frame number (from the first one) where the stream went wrong.
    qint64 brokenAt() const { return m_brokenAt; }

private:
    qint64 m_next = 0;
    qint64 m_first = 0;
    qint64 m_bytes = 0;
    qint64 m_brokenAt = -1;
    QByteArray m_partial;
};
