// Fuzz target: the server's per-connection framing. Announcements, delivery reports (numbered or
// not), health frames and names frames cut at any byte boundary come out as when fed whole, with
// junk between them: bytes that start no frame, headers of kinds this server does not know, and
// frame starts right before a frame (FA, FA 01, FA 01 FA), which must not take the frame's own
// start with them. Any bytes keep the framer sane.
#include "feedcut.h"
#include "fuzzcheck.h"
#include "linkconstants.h"
#include "nameframe.h"
#include "server/slotframer.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>

namespace {
constexpr int MAX_PIECES = 24;

void checkSane(const SlotFramer& framer, const QList<QByteArray>& frames)
{
    for (const QByteArray& frame : frames) {
        FuzzCheck(frame.size() >= LinkFrame::HEADER_BYTES, "frame shorter than its header");
        FuzzCheck(quint8(frame[0]) == LinkFrame::START_0 && quint8(frame[1]) == LinkFrame::START_1,
                  "frame without its start");
        FuzzCheck(frame.size() == SlotFramer::frameLength(frame),
                  "frame of the wrong length for its kind");
    }
    FuzzCheck(framer.pendingBytes() < LinkFrame::LONGEST_SERVER_FRAME_BYTES,
              "a whole frame kept back");
}

// One of the frames the server knows, its values from the input: a report (numbered or not) or
// a health frame with a unit 1 to 8 and a known value, as the framer takes them.
QByteArray FrameFrom(FuzzedDataProvider& input)
{
    static constexpr quint8 KINDS[] = {LinkFrame::KIND_ANNOUNCE, LinkFrame::KIND_DELIVERY,
                                       LinkFrame::KIND_HEALTH, LinkFrame::KIND_SEQUENCED_DELIVERY,
                                       LinkFrame::KIND_NAMES};
    const quint8 kind = input.PickValueInArray(KINDS);
    if (kind == LinkFrame::KIND_NAMES) {
        // Its length bytes say how long it is: any names the terminal may send.
        NameFrame::Names names;
        const std::string text = input.ConsumeRandomLengthString(64);
        names.terminal = QString::fromUtf8(text.data(), qsizetype(text.size()));
        names.units[0] = names.terminal;
        return NameFrame::Make(names);
    }
    QByteArray frame;
    frame.append(char(LinkFrame::START_0)).append(char(LinkFrame::START_1)).append(char(kind));
    if (kind == LinkFrame::KIND_ANNOUNCE) {
        frame.append(char(input.ConsumeIntegral<uint8_t>()));
        return frame;
    }
    if (kind == LinkFrame::KIND_SEQUENCED_DELIVERY) {
        frame.append(char(input.ConsumeIntegral<uint8_t>()));
        frame.append(char(input.ConsumeIntegral<uint8_t>()));
        frame.append(char(LinkFrame::START_0)).append(char(LinkFrame::START_1));
        frame.append(char(LinkFrame::KIND_DELIVERY));
    }
    frame.append(char(input.ConsumeIntegralInRange(LinkFrame::LOWEST_UNIT, ALARM_UNIT_COUNT)));
    frame.append(char(input.ConsumeIntegralInRange(0, 3)));
    return frame;
}

// FA 01 and a kind this server does not know, never FA itself (which with the next piece might
// start a frame): the framer skips the header and looks on from its kind.
QByteArray UnknownHeaderFrom(FuzzedDataProvider& input)
{
    quint8 kind = input.ConsumeIntegral<uint8_t>();
    while (SlotFramer::frameBytes(kind) != 0 || kind == LinkFrame::START_0)
        ++kind;
    QByteArray header;
    header.append(char(LinkFrame::START_0)).append(char(LinkFrame::START_1)).append(char(kind));
    return header;
}

// The start of a frame that never came, right before one that does: FA, FA 01 (whose kind is
// then the next frame's FA) or FA 01 FA.
QByteArray FalseStartFrom(FuzzedDataProvider& input)
{
    static constexpr const char* STARTS[] = {"\xFA", "\xFA\x01", "\xFA\x01\xFA"};
    return QByteArray(input.PickValueInArray(STARTS));
}

void cutAndJoin(FuzzedDataProvider& input)
{
    QByteArray stream;
    QList<QByteArray> expected;
    const int pieces = input.ConsumeIntegralInRange(0, MAX_PIECES);
    for (int i = 0; i < pieces; ++i) {
        switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            expected.append(FrameFrom(input));
            stream += expected.last();
            break;
        case 1:
            stream += JunkFrom(input);
            break;
        case 2:
            stream += UnknownHeaderFrom(input);
            break;
        default:
            stream += FalseStartFrom(input);
            expected.append(FrameFrom(input));
            stream += expected.last();
        }
    }
    std::set<qsizetype> cuts;
    while (input.remaining_bytes() > 0)
        cuts.insert(qsizetype(input.ConsumeIntegral<uint16_t>()) % (stream.size() + 1));

    SlotFramer cut;
    const QList<QByteArray> cutFrames =
        CheckCutLikeWhole(cut, stream, cuts, expected,
                          [](const SlotFramer& framer) { return framer.pendingBytes(); });
    checkSane(cut, cutFrames);
}

void anyBytes(FuzzedDataProvider& input)
{
    // Drawn before the raw bytes, which take all that is left of the input.
    const int cutCount = input.ConsumeIntegralInRange(0, MAX_PIECES);
    const std::string raw = input.ConsumeRemainingBytesAsString();
    const QByteArray stream(raw.data(), qsizetype(raw.size()));

    SlotFramer framer;
    checkSane(framer, FeedCut(framer, stream, CutsFrom(raw, cutCount, stream.size())));
    // The stream may have ended inside a frame, so the reset can meet pending bytes; none may
    // remain.
    framer.reset();
    FuzzCheck(framer.pendingBytes() == 0, "reset kept a piece");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool())
        cutAndJoin(input);
    else
        anyBytes(input);
    return 0;
}
