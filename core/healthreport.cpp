#include "healthreport.h"

#include "unitframe.h"

namespace {
bool SentState(quint8 byte)
{
    return byte <= quint8(UnitHealth::Absent);
}
} // namespace

namespace HealthReport {

QByteArray MakeFrame(int unit, UnitHealth health)
{
    if (!SentState(quint8(health)))
        return QByteArray();
    return UnitFrame::Make(LinkFrame::KIND_HEALTH, unit, quint8(health));
}

std::optional<Report> ParseFrame(QByteArrayView frame)
{
    const std::optional<UnitFrame::Content> content =
        UnitFrame::Parse(LinkFrame::KIND_HEALTH, frame);
    if (!content || !SentState(content->value))
        return std::nullopt;
    return Report{content->unit, UnitHealth(content->value)};
}

} // namespace HealthReport
