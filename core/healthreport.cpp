#include "healthreport.h"

namespace {
constexpr char FRAME_START_0 = char(LinkFrame::START_0);
constexpr char FRAME_START_1 = char(LinkFrame::START_1);
constexpr int FRAME_BYTES = LinkFrame::HEALTH_BYTES;
constexpr quint8 FRAME_KIND = LinkFrame::KIND_HEALTH;
constexpr int LOWEST_UNIT = LinkFrame::LOWEST_UNIT;
constexpr int HIGHEST_UNIT = ALARM_UNIT_COUNT;

bool sentState(quint8 byte)
{
    return byte <= quint8(UnitHealth::Absent);
}
} // namespace

namespace HealthReport {

QByteArray MakeFrame(int unit, UnitHealth health)
{
    if (unit < LOWEST_UNIT || unit > HIGHEST_UNIT || !sentState(quint8(health)))
        return QByteArray();
    QByteArray frame;
    frame.reserve(FRAME_BYTES);
    frame.append(FRAME_START_0);
    frame.append(FRAME_START_1);
    frame.append(char(FRAME_KIND));
    frame.append(char(unit));
    frame.append(char(health));
    return frame;
}

std::optional<Report> ParseFrame(QByteArrayView frame)
{
    if (frame.size() != FRAME_BYTES || frame[0] != FRAME_START_0 || frame[1] != FRAME_START_1 ||
        quint8(frame[2]) != FRAME_KIND)
        return std::nullopt;
    const int unit = quint8(frame[3]);
    const quint8 state = quint8(frame[4]);
    if (unit < LOWEST_UNIT || unit > HIGHEST_UNIT || !sentState(state))
        return std::nullopt;
    return Report{unit, UnitHealth(state)};
}

} // namespace HealthReport
