#pragma once

#include "linkconstants.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

class QAbstractSocket;

// What an alarm unit is told to do: the mode byte of its register write.
enum class AlarmMode : quint8
{
    All_Off = 0x00,
    Sound1_Flash = 0x01,
    Flash = 0x02,
    Sound1 = 0x03,
    Sound2_Flash = 0x04,
    Sound2 = 0x05,
};

// One of the six fixed serial frames the alarm units understand, stored whole with its CRC.
struct AlarmCommand
{
    AlarmMode mode;
    QString caption;    // the command button's caption
    QString storedText; // 18 hex digits: the 9-byte frame
};

// The six commands in the order of the command buttons 0 to 5.
const std::array<AlarmCommand, ALARM_COMMAND_COUNT>& AlarmCommands();

// "FA010" + unit digit + the stored text of the button's command.
QString Make_Command_Str(const QString& unitDigit, int button);
// "FA01010" + the highest ticked unit number, or "FA01010" alone when none is ticked.
QString Make_Announce_Str(const std::array<bool, ALARM_UNIT_COUNT>& ticks);

// A received command: the unit it names and the hex text of its serial frame.
struct ParsedCommand
{
    int unit = 0;
    QString payload;
};

// Nothing for a text that is not a command: it does not begin with "FA01", or the unit that
// follows is not two decimal digits.
std::optional<ParsedCommand> Parse_Command_Str(const QString& text);
// The unit 1 to 8 that a command frame's bytes FA 01 unit ... name, as Parse_Command_Str reads
// their hex text; 0 for a frame that names no such unit or is no command.
int CommandUnit(QByteArrayView command);
// Whether a slot's last received text is an announcement: exactly 8 digits starting "FA0101".
bool IsAnnounceStr(const QString& text);
// The alarm count an announcement carries, as decimal text.
QString AnnouncedCount(const QString& announcement);

// Log lines of the link.
QString SentFrameLine(const QString& sendStr);
QString ReceivedCommandLine(const QString& text);
QString ReceivedCountLine(const QString& text);

// The send steps shared by Data_Send_Ok and Net_Data_Send_Ok: trim and convert the text and
// send it only on a connected socket. True when it was sent: the caller then logs
// SentFrameLine, even when the write failed.
bool SendFrame(QAbstractSocket* socket, const QString& sendStr);
