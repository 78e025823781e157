#include "server/slotframer.h"

#include "deliveryreport.h"
#include "healthreport.h"
#include "nameframe.h"

int SlotFramer::frameBytes(quint8 kind)
{
    // A new kind adds its length here.
    switch (kind) {
    case LinkFrame::KIND_ANNOUNCE:
        return LinkFrame::ANNOUNCE_BYTES;
    case LinkFrame::KIND_DELIVERY:
        return LinkFrame::DELIVERY_BYTES;
    case LinkFrame::KIND_HEALTH:
        return LinkFrame::HEALTH_BYTES;
    case LinkFrame::KIND_SEQUENCED_DELIVERY:
        return LinkFrame::SEQUENCED_DELIVERY_BYTES;
    case LinkFrame::KIND_NAMES:
        return LinkFrame::NAMES_HEAD_BYTES; // its length bytes say the rest
    default:
        return 0;
    }
}

int SlotFramer::frameLength(QByteArrayView start)
{
    if (start.size() < LinkFrame::HEADER_BYTES)
        return -1;
    const quint8 kind = quint8(start[2]);
    if (kind == LinkFrame::KIND_NAMES)
        return NameFrame::FrameBytes(start.first(qMin(start.size(), LinkFrame::NAMES_HEAD_BYTES)));
    return frameBytes(kind);
}

bool SlotFramer::holdsWhatItSays(QByteArrayView frame)
{
    switch (quint8(frame[2])) {
    case LinkFrame::KIND_DELIVERY:
    case LinkFrame::KIND_SEQUENCED_DELIVERY:
        return DeliveryReport::ParseFrame(frame).has_value();
    case LinkFrame::KIND_HEALTH:
        return HealthReport::ParseFrame(frame).has_value();
    case LinkFrame::KIND_NAMES:
        return NameFrame::Parse(frame).has_value();
    default:
        return true;
    }
}

QList<QByteArray> SlotFramer::feed(const QByteArray& bytes)
{
    QList<QByteArray> frames;
    QByteArray data = m_pending + bytes;
    m_pending.clear();
    qsizetype at = 0;
    const qsizetype size = data.size();
    while (at < size) {
        if (quint8(data[at]) != LinkFrame::START_0) {
            ++at;
            continue;
        }
        if (at + 1 < size && quint8(data[at + 1]) != LinkFrame::START_1) {
            ++at;
            continue;
        }
        if (at + LinkFrame::HEADER_BYTES > size)
            break; // FA or FA 01 at the end: wait for the kind
        const int length = frameLength(QByteArrayView(data).sliced(at));
        if (length < 0)
            break;
        if (length == 0) {
            at += 2; // an unknown kind: look for the next FA 01 after this one
            continue;
        }
        if (at + length > size)
            break;
        // A report or health frame cut short would take the next frame's first bytes as its
        // last ones and shift every frame after it: it is taken only when its values are
        // those of a whole frame of its kind.
        if (!holdsWhatItSays(QByteArrayView(data).sliced(at, length))) {
            ++at;
            continue;
        }
        frames << data.mid(at, length);
        at += length;
    }
    if (at < size)
        m_pending = data.mid(at);
    return frames;
}
