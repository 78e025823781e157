#pragma once

#include "deliveryreport.h"
#include "healthreport.h"

#include <QByteArray>
#include <QList>

// Gathers the bytes one connection sends into the link's frames, however TCP cut them: a frame
// starts FA 01 and its third byte names its kind and so its length. Bytes outside a frame are
// dropped, and after an unknown kind the search goes on at the next FA 01.
class SlotFramer
{
public:
    static constexpr quint8 FRAME_START = 0xFA;
    static constexpr quint8 FRAME_LINK = 0x01;
    static constexpr quint8 KIND_ANNOUNCE = 0x01; // FA 01 01 count: 4 bytes
    static constexpr int ANNOUNCE_BYTES = 4;
    static constexpr quint8 KIND_DELIVERY = DeliveryReport::FRAME_KIND; // FA 01 03 unit outcome
    static constexpr quint8 KIND_HEALTH = HealthReport::FRAME_KIND;     // FA 01 04 unit state
    // FA 01 05 sequence, then a delivery frame.
    static constexpr quint8 KIND_SEQUENCED_DELIVERY = DeliveryReport::SEQUENCED_KIND;
    static constexpr int HEADER_BYTES = 3;
    // Bytes; a partial frame is kept up to this.
    static constexpr int LONGEST_FRAME_BYTES =
        qMax(DeliveryReport::SEQUENCED_FRAME_BYTES, HealthReport::FRAME_BYTES);

    // The frames the bytes complete, in order; an unfinished frame waits for more bytes.
    QList<QByteArray> feed(const QByteArray& bytes);
    // Forgets a partial frame, for a new connection on the slot.
    void reset() { m_pending.clear(); }
    int pendingBytes() const { return int(m_pending.size()); }

    // The length of a frame of this kind in bytes, 0 for a kind the server does not read.
    static int frameBytes(quint8 kind);

private:
    QByteArray m_pending; // a frame's first bytes, never more than LONGEST_FRAME_BYTES - 1
};
