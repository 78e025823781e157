// Fuzz target: the link protocol's readers on any text, and what its builders make.
#include "fuzzcheck.h"
#include "hexcodec.h"
#include "linkprotocol.h"

#include <cstddef>
#include <cstdint>

namespace {
const QString FRAME_START = QStringLiteral("FA01");

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Works out from the text itself whether it is a command or an announcement, and compares that
// with the readers' decisions. One text can be both: FA010105 is a command for unit 1 with payload
// 05 and also an announcement.
void checkReceived(const QString& text)
{
    const std::optional<ParsedCommand> parsed = Parse_Command_Str(text);
    // The size test stands before at(4) and at(5), which need an index inside the text. FA0103 is
    // the shortest form, unit 3 with an empty payload; FA010A is no command.
    const bool command = text.startsWith(FRAME_START) && text.size() >= 6 &&
                         isDecimalDigit(text.at(4)) && isDecimalDigit(text.at(5));
    FuzzCheck(parsed.has_value() == command, "command decision");
    if (parsed) {
        FuzzCheck(parsed->unit == text.mid(4, 2).toInt(), "unit differs from its two digits");
        FuzzCheck(parsed->payload == text.mid(6), "payload is not the rest of the text");
    }

    const bool announcement = IsAnnounceStr(text);
    FuzzCheck(announcement == (text.size() == 8 && text.startsWith(QStringLiteral("FA0101"))),
              "announcement decision");
    // The last two characters of an announcement may be anything here, not just hex digits, and
    // the count must still be a number that fits one byte.
    if (announcement) {
        bool ok = false;
        const int count = AnnouncedCount(text).toInt(&ok);
        FuzzCheck(ok && count >= 0 && count <= 255, "announced count is not one byte's value");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkReceived(QString::fromLatin1(bytes)); // any text
    checkReceived(PMakeBinToStr(bytes));       // what a receive event makes of any bytes
    // The round trips below need three bytes, one each for unit, button and ticks; shorter inputs
    // serve the reader checks only.
    if (size < 3)
        return 0;

    // A command as the server builds it reaches the terminal unchanged.
    const int unit = data[0] % ALARM_UNIT_COUNT + 1;
    const int button = int(data[1]) - 100; // mostly outside 0 to 5
    const QString unitDigit = QString::number(unit);
    const QString text = Make_Command_Str(unitDigit, button);
    // Out of range, the builder must leave the payload off: unit 3 gives just FA0103. Byte 103
    // means button 3 and takes the other branch.
    if (button < 0 || button >= ALARM_COMMAND_COUNT) {
        FuzzCheck(text == QStringLiteral("FA010") + unitDigit, "command without a button");
    } else {
        // Goes through bytes and back to text, as a real transfer would, so codec and protocol are
        // tested together.
        const QByteArray frame = PMakeStrToBin(text);
        FuzzCheck(frame.size() == 12, "command frame is not 12 bytes");
        const std::optional<ParsedCommand> parsed = Parse_Command_Str(PMakeBinToStr(frame));
        // parsed is tested first because an empty optional must not be dereferenced.
        FuzzCheck(parsed && parsed->unit == unit, "unit lost on the way");
        FuzzCheck(parsed && parsed->payload == AlarmCommands()[size_t(button)].storedText,
                  "payload lost on the way");
    }

    // An announcement as the terminal builds it is read back with its highest unit.
    std::array<bool, ALARM_UNIT_COUNT> ticks{};
    int highest = 0;
    for (int i = 0; i < ALARM_UNIT_COUNT; ++i) {
        // Bit i stands for unit i + 1. A byte of 5 ticks units 1 and 3, so highest ends at 3; a
        // byte of 0 leaves it at 0.
        ticks[size_t(i)] = (data[2] >> i) & 1;
        if (ticks[size_t(i)])
            highest = i + 1;
    }
    const QByteArray announcement = PMakeStrToBin(Make_Announce_Str(ticks));
    FuzzCheck(announcement.size() == 4, "announcement is not 4 bytes");
    const QString received = PMakeBinToStr(announcement);
    FuzzCheck(IsAnnounceStr(received), "announcement not recognised");
    // The announcement carries the highest ticked unit, not how many are ticked: units 1 and 3 are
    // announced as 3, not 2.
    FuzzCheck(AnnouncedCount(received) == QString::number(highest), "announced count");
    return 0;
}
