#include "linkprotocol.h"

#include "hexcodec.h"
#include "sharedtexts.h"

#include <QAbstractSocket>

namespace {
const QString& FRAME_START = LinkFrame::START_TEXT;
// A command's unit byte is its unit number as two decimal digits: "0" and the unit's digit.
const QString COMMAND_START = LinkFrame::START_TEXT + QLatin1Char('0');
const QString ANNOUNCE_START =
    LinkFrame::START_TEXT + PMakeBinToStr(QByteArray(1, char(LinkFrame::KIND_ANNOUNCE)));
// The count byte's first digit: counts are 0 to 8.
const QString ANNOUNCE_TEXT = ANNOUNCE_START + QLatin1Char('0');
constexpr int UNIT_DIGITS_AT = 2 * LinkFrame::BYTE_DIGITS;          // the unit byte follows FA 01
constexpr int PAYLOAD_AT = UNIT_DIGITS_AT + LinkFrame::BYTE_DIGITS; // then the serial frame

bool IsDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

const std::array<AlarmCommand, ALARM_COMMAND_COUNT>& AlarmCommands()
{
    static const std::array<AlarmCommand, ALARM_COMMAND_COUNT> commands{{
        {AlarmMode::Sound1_Flash, SharedTexts::COMMAND_SOUND1_FLASH,
         QStringLiteral("0110001A000101CE18")},
        {AlarmMode::Sound2_Flash, SharedTexts::COMMAND_SOUND2_FLASH,
         QStringLiteral("0110001A0001040E1B")},
        {AlarmMode::Sound1, SharedTexts::COMMAND_SOUND1, QStringLiteral("0110001A0001034FD9")},
        {AlarmMode::Sound2, SharedTexts::COMMAND_SOUND2, QStringLiteral("0110001A000105CFDB")},
        {AlarmMode::Flash, SharedTexts::COMMAND_FLASH, QStringLiteral("0110001A0001028E19")},
        {AlarmMode::All_Off, SharedTexts::COMMAND_ALL_OFF, QStringLiteral("0110001A0001000FD8")},
    }};
    return commands;
}

QString Make_Command_Str(const QString& unitDigit, int button)
{
    if (button < 0 || button >= ALARM_COMMAND_COUNT)
        return COMMAND_START + unitDigit;
    return COMMAND_START + unitDigit + AlarmCommands()[size_t(button)].storedText;
}

QString Make_Announce_Str(const std::array<bool, ALARM_UNIT_COUNT>& ticks)
{
    int highest = 0;
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        if (ticks[size_t(unit - 1)])
            highest = unit;
    }
    return highest == 0 ? ANNOUNCE_TEXT : ANNOUNCE_TEXT + QString::number(highest);
}

std::optional<ParsedCommand> Parse_Command_Str(const QString& text)
{
    if (!text.startsWith(FRAME_START, Qt::CaseSensitive) || text.size() < PAYLOAD_AT)
        return std::nullopt;
    // The unit is two decimal digits or the text is no command: "1A" must not pass as unit 1.
    const QChar tens = text.at(UNIT_DIGITS_AT), ones = text.at(UNIT_DIGITS_AT + 1);
    if (!IsDecimalDigit(tens) || !IsDecimalDigit(ones))
        return std::nullopt;
    ParsedCommand command;
    command.unit = (tens.unicode() - u'0') * 10 + (ones.unicode() - u'0');
    command.payload = text.mid(PAYLOAD_AT);
    return command;
}

int CommandUnit(QByteArrayView command)
{
    constexpr qsizetype UNIT_AT = 2; // the unit byte follows FA 01
    if (command.size() <= UNIT_AT || quint8(command[0]) != LinkFrame::START_0 ||
        quint8(command[1]) != LinkFrame::START_1)
        return 0;
    // Two decimal digits in hex make units 1 to 8 the bytes 01 to 08.
    const int unit = quint8(command[UNIT_AT]);
    return unit >= LinkFrame::LOWEST_UNIT && unit <= ALARM_UNIT_COUNT ? unit : 0;
}

bool IsAnnounceStr(const QString& text)
{
    return text.size() == LinkFrame::ANNOUNCE_DIGITS &&
           text.startsWith(ANNOUNCE_START, Qt::CaseSensitive);
}

QString AnnouncedCount(const QString& announcement)
{
    return StrHexToStr(announcement.right(LinkFrame::BYTE_DIGITS));
}

QString SentFrameLine(const QString& sendStr)
{
    return SharedTexts::SentFrameLine(sendStr);
}

QString ReceivedCommandLine(const QString& text)
{
    return SharedTexts::ReceivedCommandLine(text);
}

QString ReceivedCountLine(const QString& text)
{
    return SharedTexts::ReceivedCountLine(text);
}

bool SendFrame(QAbstractSocket* socket, const QString& sendStr)
{
    const QByteArray bytes = PMakeStrToBin(sendStr.trimmed());
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    socket->write(bytes); // a failed write is still logged as sent
    // The bytes leave now, before the caller spends time on its log line.
    socket->flush();
    return true;
}
