#pragma once

#include <QString>

// The numbers of the link between terminal and server, each in this one place. Every frame starts
// FA 01; in the frames the server reads the third byte names the kind and so the length.
namespace LinkFrame {
constexpr quint8 START_0 = 0xFA;
constexpr quint8 START_1 = 0x01;
constexpr int HEADER_BYTES = 3; // bytes: FA 01 and the kind

// Terminal to server; a new kind adds its byte and length here and in SlotFramer::frameBytes.
constexpr quint8 KIND_ANNOUNCE = 0x01; // FA 01 01 count
constexpr int ANNOUNCE_BYTES = 4;
constexpr quint8 KIND_DELIVERY = 0x03; // FA 01 03 unit outcome
constexpr int DELIVERY_BYTES = 5;
constexpr quint8 KIND_HEALTH = 0x04; // FA 01 04 unit state
constexpr int HEALTH_BYTES = 5;
// FA 01 05 number-high number-low, then a delivery frame: the report of the command so numbered
// on the connection. A server without kind 05 skips the head and reads the plain report.
constexpr quint8 KIND_SEQUENCED_DELIVERY = 0x05;
constexpr int SEQUENCE_BYTES = 5;
constexpr int SEQUENCED_DELIVERY_BYTES = SEQUENCE_BYTES + DELIVERY_BYTES;
// FA 01 06 length-high length-low, then the names: the terminal's own and its units', UTF-8,
// each ended by a zero byte. Both length bytes stay below 0x80 and UTF-8 never holds 0xFA, so a
// server without kind 06 finds no frame start inside it.
constexpr quint8 KIND_NAMES = 0x06;
constexpr int NAMES_HEAD_BYTES = 5;
constexpr int NAME_BYTES_MAX = 128; // UTF-8 bytes of one name
constexpr int NAMES_BODY_MAX = (1 + 8) * (NAME_BYTES_MAX + 1);
constexpr int NAMES_MAX_BYTES = NAMES_HEAD_BYTES + NAMES_BODY_MAX;
// Bytes of the longest frame the server reads; a framer keeps fewer back for the next arrival.
constexpr int LONGEST_SERVER_FRAME_BYTES = NAMES_MAX_BYTES;

// Server to terminal: FA 01, the unit byte, then the unit's own 9-byte serial frame.
constexpr int COMMAND_BYTES = 12;

// The lowest unit number; the units of a terminal are LOWEST_UNIT to ALARM_UNIT_COUNT.
constexpr int LOWEST_UNIT = 1;

// Frames as hex text, as their log lines and the server's command texts show them.
constexpr int BYTE_DIGITS = 2; // hex digits per byte
constexpr int ANNOUNCE_DIGITS = ANNOUNCE_BYTES * BYTE_DIGITS;
constexpr int COMMAND_DIGITS = COMMAND_BYTES * BYTE_DIGITS;
inline const QString START_TEXT = QStringLiteral("FA01");

// Reading a link socket, the same in both programs.
constexpr qint64 READ_CHUNK_BYTES = 4096;       // bytes read per event
constexpr qint64 READ_BUFFER_BYTES = 64 * 1024; // bytes a socket holds before TCP waits
} // namespace LinkFrame

// The alarm units one terminal drives and the commands they take.
constexpr int ALARM_UNIT_COUNT = 8;
constexpr int ALARM_COMMAND_COUNT = 6;
