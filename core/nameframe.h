#pragma once

#include "linkconstants.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

// The terminal's names frame FA 01 06: the name it goes by and the place of each alarm unit, sent
// once after each announcement.
namespace NameFrame {
struct Names
{
    QString terminal;
    std::array<QString, ALARM_UNIT_COUNT> units{}; // unit 1 to 8; empty: no name
    bool operator==(const Names&) const = default;
};

// What a name may hold: no control characters and no blanks at its ends, at most NAME_BYTES_MAX
// bytes of UTF-8, cut at a character.
QString Clean(const QString& name);
// The frame of the cleaned names.
QByteArray Make(const Names& names);
// The whole frame's length from its first bytes: 0 when they start no names frame a server
// takes (a length beyond the largest), -1 while the length bytes have not come.
int FrameBytes(QByteArrayView start);
// Exactly one whole frame of clean, valid UTF-8 names; nothing otherwise.
std::optional<Names> Parse(QByteArrayView frame);
} // namespace NameFrame
