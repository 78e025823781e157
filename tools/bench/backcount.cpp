/*
 * Sorts the bytes a forwarding program sends back into counted frames or, in raw mode, whole
 * answers, and derives the stray bytes from the totals.
 */
#include "backcount.h"

#include "forwardingbench.h"
#include "linkconstants.h"

void BackCount::feed(const QByteArray& bytes)
{
    m_bytes += bytes.size();
    if (!m_linkFrames) {
        // Worked out from the total each time, so an answer split over two calls still counts
        // once.
        m_reports = m_bytes / ForwardingBench::answer().size();
        m_framedBytes = m_reports * ForwardingBench::answer().size();
        return;
    }
    for (const QByteArray& frame : m_framer.feed(bytes)) {
        m_framedBytes += frame.size();
        switch (quint8(frame[LinkFrame::HEADER_BYTES - 1])) {
        case LinkFrame::KIND_SEQUENCED_DELIVERY:
            ++m_reports;
            break;
        case LinkFrame::KIND_HEALTH:
            ++m_health;
            break;
        default:
            ++m_otherFrames;
        }
    }
}

qint64 BackCount::strayBytes() const
{
    // A frame cut by TCP waits in the framer and is not stray.
    const qint64 pending = m_linkFrames ? m_framer.pendingBytes() : 0;
    return m_bytes - m_framedBytes - pending;
}
