/*
 * Maps a frame index to a command, and a command to its bytes, from tables built on first use.
 */
#include "framesequence.h"

#include "hexcodec.h"
#include "linkprotocol.h"

#include <array>

int FrameSequence::commandAt(qint64 index)
{
    // splitmix64: every index gets its own well-mixed value.
    quint64 z = quint64(index) + 0x9E3779B97F4A7C15ULL;
    // Unsigned arithmetic wraps modulo 2^64, and the value depends on index alone, so sender and
    // checker can compute the same command separately.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return int(z % ALARM_COMMAND_COUNT);
}

const QByteArray& FrameSequence::payload(int command)
{
    static const std::array<QByteArray, ALARM_COMMAND_COUNT> payloads = [] {
        std::array<QByteArray, ALARM_COMMAND_COUNT> all;
        for (int c = 0; c < ALARM_COMMAND_COUNT; ++c)
            all[size_t(c)] = PMakeStrToBin(AlarmCommands()[size_t(c)].storedText);
        return all;
    }();
    // Not range-checked: command must lie in 0 to ALARM_COMMAND_COUNT - 1.
    return payloads[size_t(command)];
}

QByteArray FrameSequence::linkFrame(int unit, int command)
{
    // Built once per unit and command: the flood and the saturation take hundreds of thousands.
    static const std::array<std::array<QByteArray, ALARM_COMMAND_COUNT>, ALARM_UNIT_COUNT> frames =
        [] {
            std::array<std::array<QByteArray, ALARM_COMMAND_COUNT>, ALARM_UNIT_COUNT> all;
            for (int u = 1; u <= ALARM_UNIT_COUNT; ++u) {
                for (int c = 0; c < ALARM_COMMAND_COUNT; ++c)
                    all[size_t(u - 1)][size_t(c)] =
                        PMakeStrToBin(Make_Command_Str(QString::number(u), c));
            }
            return all;
        }();
    // Units count from 1 and rows from 0, so unit 7 reads row 6; unit 0 would index outside the
    // table.
    return frames[size_t(unit - 1)][size_t(command)];
}
