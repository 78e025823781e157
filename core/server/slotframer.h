#pragma once

#include "linkconstants.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Gathers the bytes one connection sends into the link's frames, however TCP cut them: a frame
// starts FA 01 and its third byte names its kind and so its length. Bytes outside a frame are
// dropped, and after an unknown kind, or a report or health frame whose bytes are not those of
// its kind (a unit 1 to 8, a known outcome or state; a numbered report's FA 01 03 inside), the
// search goes on at the next FA 01.
class SlotFramer
{
public:
    // The frames the bytes complete, in order; an unfinished frame waits for more bytes.
    QList<QByteArray> feed(const QByteArray& bytes);
    // Forgets a partial frame, for a new connection on the slot.
    void reset() { m_pending.clear(); }
    int pendingBytes() const { return int(m_pending.size()); }

    // The length of a frame of this kind in bytes, 0 for a kind the server does not read; for
    // the names frame the bytes up to its length.
    static int frameBytes(quint8 kind);
    // The length of the frame that starts here (FA 01 kind ...): 0 when none the server reads
    // starts here, -1 while more bytes are needed to tell.
    static int frameLength(QByteArrayView start);

private:
    // The frame's bytes are what its kind says they are.
    static bool holdsWhatItSays(QByteArrayView frame);

    QByteArray m_pending; // a frame's first bytes, never more than
                          // LinkFrame::LONGEST_SERVER_FRAME_BYTES - 1
};
