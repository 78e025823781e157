// Fuzz target: the terminal's framer. Commands cut at any byte boundary, with junk between
// them (bytes that start no frame, and a lone FA right before a command, which must not take the
// command's own start with it), come out as when fed whole, the bytes as their text; any text
// keeps the framer sane.
#include "feedcut.h"
#include "fuzzcheck.h"
#include "hexcodec.h"
#include "linkprotocol.h"
#include "terminal/commandframer.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>

namespace {
const QString FRAME_START = QStringLiteral("FA01");
constexpr int MAX_PIECES = 24;

void checkSane(const CommandFramer& framer, const QStringList& commands)
{
    for (const QString& command : commands) {
        FuzzCheck(command.size() == LinkFrame::COMMAND_DIGITS, "command of the wrong length");
        FuzzCheck(command.startsWith(FRAME_START), "command without its start");
    }
    const QString pending = framer.pending();
    FuzzCheck(pending.size() < LinkFrame::COMMAND_DIGITS, "a whole command kept back");
    FuzzCheck(pending.isEmpty() || pending.startsWith(FRAME_START) ||
                  FRAME_START.startsWith(pending),
              "kept text that cannot become a command");
}

void cutAndJoin(FuzzedDataProvider& input)
{
    QString stream;
    QStringList expected;
    const int pieces = input.ConsumeIntegralInRange(0, MAX_PIECES);
    for (int i = 0; i < pieces; ++i) {
        const int piece = input.ConsumeIntegralInRange(0, 2);
        if (piece == 0) {
            stream += PMakeBinToStr(JunkFrom(input));
            continue;
        }
        if (piece == 2)
            stream += QStringLiteral("FA"); // a false start
        const int unit = input.ConsumeIntegralInRange(1, ALARM_UNIT_COUNT);
        const int button = input.ConsumeIntegralInRange(0, ALARM_COMMAND_COUNT - 1);
        expected.append(Make_Command_Str(QString::number(unit), button));
        stream += expected.last();
    }
    std::set<qsizetype> cuts; // byte boundaries, as TCP cuts
    while (input.remaining_bytes() > 0)
        cuts.insert(2 * (qsizetype(input.ConsumeIntegral<uint16_t>()) % (stream.size() / 2 + 1)));

    CommandFramer cut;
    const QStringList cutCommands = CheckCutLikeWhole(
        cut, stream, cuts, expected, [](const CommandFramer& framer) { return framer.pending(); });
    checkSane(cut, cutCommands);

    // The link cuts the bytes themselves, at the same places: the same commands and piece.
    std::set<qsizetype> byteCuts;
    for (const qsizetype at : cuts)
        byteCuts.insert(at / LinkFrame::BYTE_DIGITS);
    CommandByteFramer bytes;
    const QByteArrayList byteCommands =
        FeedCut(bytes, QByteArray::fromHex(stream.toLatin1()), byteCuts);
    QByteArrayList expectedBytes;
    for (const QString& command : cutCommands)
        expectedBytes << QByteArray::fromHex(command.toLatin1());
    FuzzCheck(byteCommands == expectedBytes, "the bytes cut give other commands than the text");
    FuzzCheck(bytes.pending() == QByteArray::fromHex(cut.pending().toLatin1()),
              "the bytes cut keep another piece than the text");
}

void anyText(FuzzedDataProvider& input)
{
    const int cutCount = input.ConsumeIntegralInRange(0, MAX_PIECES);
    const std::string raw = input.ConsumeRemainingBytesAsString();
    // Upper-case hex digits mostly, so that frame starts turn up; any character otherwise.
    QString stream;
    for (const char c : raw) {
        const uint8_t byte = uint8_t(c);
        stream += byte < 0xF0 ? QChar(u"0123456789ABCDEF"[byte % 16]) : QChar(byte);
    }

    CommandFramer framer;
    checkSane(framer, FeedCut(framer, stream, CutsFrom(raw, cutCount, stream.size())));
    framer.reset();
    FuzzCheck(framer.pending().isEmpty(), "reset kept a piece");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool())
        cutAndJoin(input);
    else
        anyText(input);
    return 0;
}
