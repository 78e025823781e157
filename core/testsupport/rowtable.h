#pragma once

#include "linkconstants.h"
#include "terminal/comportsetting.h"

#include <array>

// A row table with the edge cases of loading: a row in use, one not in use, values outside the
// lists, "1.2" (ticked as a whole number, hidden as a number) and the last row in use.
inline std::array<ComPortSetting, ALARM_UNIT_COUNT> EdgeCaseRowTable()
{
    std::array<ComPortSetting, ALARM_UNIT_COUNT> table{};
    for (ComPortSetting& s : table)
        s = {QStringLiteral("0"), 1, 9600};
    table[0] = {QStringLiteral("1"), 3, 9600};
    table[1] = {QStringLiteral("0"), 5, 4800};
    table[2] = {QStringLiteral("1"), 20, 115200}; // both outside the lists
    table[3] = {QStringLiteral("1.2"), 4, 9600};
    table[7] = {QStringLiteral("1"), 16, 38400};
    return table;
}
