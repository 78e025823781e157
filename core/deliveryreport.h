#pragma once

#include "linkconstants.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// What became of one command the terminal forwarded: the byte it reports to the server.
enum class DeliveryOutcome : quint8
{
    Confirmed = 0x00,   // the unit acknowledged the register write
    NoAnswer = 0x01,    // nothing came back in time
    WrongAnswer = 0x02, // something came back, but not the acknowledgement
    NotWritten = 0x03,  // the unit's port was closed or its row not in use
};

// The terminal's delivery frame FA 01 03 unit outcome, and the check of a unit's answer.
// A terminal numbers the commands of each connection and puts the number before its report:
// FA 01 05 number-high number-low, then the plain report. A server that knows no kind 05 skips
// those four bytes and still reads the plain report; one that knows it matches the report to the
// very command it answers.
namespace DeliveryReport {
constexpr int REPLY_BYTES = 8;  // 01 10 00 1A 00 01 + CRC, low byte first
constexpr int REPLY_WAIT = 500; // milliseconds the terminal watches a port after a write

struct Report
{
    int unit = 0;
    DeliveryOutcome outcome = DeliveryOutcome::NoAnswer;
    // The number of the command on its connection, counted from 0; none from an older terminal.
    std::optional<quint16> sequence;
};

// FA 01 03 + unit + outcome; empty for a unit outside 1 to 8.
QByteArray MakeFrame(int unit, DeliveryOutcome outcome);
// FA 01 05 + sequence (high byte first) + MakeFrame(unit, outcome); empty for a bad unit.
QByteArray MakeSequencedFrame(int unit, DeliveryOutcome outcome, quint16 sequence);
// Exactly one frame of either form with a unit 1 to 8 and a known outcome; nothing otherwise.
std::optional<Report> ParseFrame(QByteArrayView frame);
// The plain report inside a frame of either form, for the log.
QByteArrayView PlainPart(QByteArrayView frame);

enum class ReplyVerdict
{
    Incomplete, // fewer than 8 bytes so far
    Confirmed,
    Wrong,
};
// The answer gathered so far: 8 bytes acknowledging a write of one register 26 at address 1
// with a correct CRC-16/MODBUS is a confirmation; 8 or more of anything else is wrong.
ReplyVerdict CheckReply(QByteArrayView reply);
// The verdict once the wait is over: nothing is no answer, a short reply a wrong one.
DeliveryOutcome OutcomeAtTimeout(QByteArrayView reply);
} // namespace DeliveryReport
