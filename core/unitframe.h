#pragma once

#include "linkconstants.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The terminal's five-byte frames about one alarm unit, FA 01 kind unit value: the delivery
// report and the health frame. Each kind checks its own values.
namespace UnitFrame {
constexpr int BYTES = 5;

struct Content
{
    int unit = 0;
    quint8 value = 0;
};

// FA 01 kind unit value; empty for a unit outside 1 to 8.
QByteArray Make(quint8 kind, int unit, quint8 value);
// Exactly one frame of this kind with a unit 1 to 8; nothing otherwise.
std::optional<Content> Parse(quint8 kind, QByteArrayView frame);
} // namespace UnitFrame
