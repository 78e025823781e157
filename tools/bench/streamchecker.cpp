/*
 * Cuts an arbitrarily split byte stream into payload-sized frames and compares each with the one
 * expected at its position. Bytes short of a whole frame wait in m_partial for the next feed.
 * After the first mismatch only the byte count goes on.
 */
#include "streamchecker.h"

#include "framesequence.h"

void StreamChecker::feed(const QByteArray& bytes)
{
    m_bytes += bytes.size();
    if (broken())
        return;
    m_partial += bytes;
    qsizetype at = 0;
    while (m_partial.size() - at >= FrameSequence::PAYLOAD_SIZE) {
        const QByteArray& expected = FrameSequence::payload(FrameSequence::commandAt(m_next));
        if (m_partial.mid(at, FrameSequence::PAYLOAD_SIZE) != expected) {
            // m_next stays put on a mismatch: starting at 100 and failing on frame 103 gives 3,
            // the same as matched().
            m_brokenAt = m_next - m_first;
            m_partial.clear();
            return;
        }
        ++m_next;
        at += FrameSequence::PAYLOAD_SIZE;
    }
    m_partial.remove(0, at);
}
