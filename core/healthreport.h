#pragma once

#include "linkconstants.h"
#include "unithealth.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The terminal's health frame FA 01 04 unit state: what became of an alarm unit's serial line.
namespace HealthReport {
struct Report
{
    int unit = 0;
    UnitHealth health = UnitHealth::Unknown;
};

// FA 01 04 + unit + state; empty for a unit outside 1 to 8 or for Unknown, which is never sent.
QByteArray MakeFrame(int unit, UnitHealth health);
// Exactly one frame of that form with a unit 1 to 8 and a state a terminal sends; nothing
// otherwise.
std::optional<Report> ParseFrame(QByteArrayView frame);
} // namespace HealthReport
