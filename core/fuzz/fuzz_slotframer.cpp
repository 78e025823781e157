// Fuzz target: the server's per-connection framing. Announcements, delivery reports, health
// frames and names frames cut at any byte boundary, with junk between them that holds no frame
// start, come out as when fed whole; any bytes keep the framer sane.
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

void cutAndJoin(FuzzedDataProvider& input)
{
    QByteArray stream;
    QList<QByteArray> expected;
    const int pieces = input.ConsumeIntegralInRange(0, MAX_PIECES);
    for (int i = 0; i < pieces; ++i) {
        const int piece = input.ConsumeIntegralInRange(0, 4);
        switch (piece) {
        case 0: {
            QByteArray frame("\xFA\x01\x01", 3);
            frame.append(char(input.ConsumeIntegral<uint8_t>()));
            expected.append(frame);
            stream += frame;
            break;
        }
        case 1:
        case 2: {
            // A delivery report or a health frame: both five bytes.
            QByteArray frame(piece == 1 ? "\xFA\x01\x03" : "\xFA\x01\x04", 3);
            frame.append(char(input.ConsumeIntegral<uint8_t>()));
            frame.append(char(input.ConsumeIntegral<uint8_t>()));
            expected.append(frame);
            stream += frame;
            break;
        }
        case 3: {
            NameFrame::Names names;
            const std::string text = input.ConsumeRandomLengthString(64);
            names.terminal = QString::fromUtf8(text.data(), qsizetype(text.size()));
            names.units[0] = names.terminal;
            const QByteArray frame = NameFrame::Make(names);
            expected.append(frame);
            stream += frame;
            break;
        }
        default:
            stream += JunkFrom(input);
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
    const int cutCount = input.ConsumeIntegralInRange(0, MAX_PIECES);
    const std::string raw = input.ConsumeRemainingBytesAsString();
    const QByteArray stream(raw.data(), qsizetype(raw.size()));

    SlotFramer framer;
    checkSane(framer, FeedCut(framer, stream, CutsFrom(raw, cutCount, stream.size())));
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
