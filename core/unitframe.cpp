/*
 * Builds and reads the five-byte unit frames under one unit range, so a non-empty frame from Make
 * parses back under the same kind.
 */
#include "unitframe.h"

namespace UnitFrame {

static_assert(BYTES == LinkFrame::DELIVERY_BYTES && BYTES == LinkFrame::HEALTH_BYTES);

QByteArray Make(quint8 kind, int unit, quint8 value)
{
    if (unit < LinkFrame::LOWEST_UNIT || unit > ALARM_UNIT_COUNT)
        return QByteArray();
    const char frame[BYTES] = {char(LinkFrame::START_0), char(LinkFrame::START_1), char(kind),
                               char(unit), char(value)};
    return QByteArray(frame, BYTES);
}

std::optional<Content> Parse(quint8 kind, QByteArrayView frame)
{
    // The size is tested first, so the indexing never reaches past a short view.
    if (frame.size() != BYTES || quint8(frame[0]) != LinkFrame::START_0 ||
        quint8(frame[1]) != LinkFrame::START_1 || quint8(frame[2]) != kind)
        return std::nullopt;
    // Without quint8 a byte from 0x80 up would turn negative where char is signed.
    const int unit = quint8(frame[3]);
    if (unit < LinkFrame::LOWEST_UNIT || unit > ALARM_UNIT_COUNT)
        return std::nullopt;
    return Content{unit, quint8(frame[4])};
}

} // namespace UnitFrame
