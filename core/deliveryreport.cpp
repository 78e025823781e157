#include "deliveryreport.h"

#include "modbuscrc.h"
#include "unitframe.h"

namespace {
// Held as char to match the elements of a QByteArrayView: where char is signed, a byte above 7F
// reads as negative and would not equal its int value.
constexpr char FRAME_START_0 = char(LinkFrame::START_0);
constexpr char FRAME_START_1 = char(LinkFrame::START_1);
constexpr quint8 FRAME_KIND = LinkFrame::KIND_DELIVERY;
constexpr quint8 SEQUENCED_KIND = LinkFrame::KIND_SEQUENCED_DELIVERY;
constexpr int SEQUENCE_BYTES = LinkFrame::SEQUENCE_BYTES;
constexpr int SEQUENCED_FRAME_BYTES = LinkFrame::SEQUENCED_DELIVERY_BYTES;
// Address 1, function 16 (write registers), register 26, count 1.
const QByteArray REPLY_HEAD = QByteArray::fromHex("0110001A0001");
constexpr int BITS_PER_BYTE = 8;

bool KnownOutcome(quint8 byte)
{
    return byte <= quint8(DeliveryOutcome::NotWritten);
}
} // namespace

namespace DeliveryReport {

QByteArray MakeFrame(int unit, DeliveryOutcome outcome)
{
    return UnitFrame::Make(FRAME_KIND, unit, quint8(outcome));
}

QByteArray MakeSequencedFrame(int unit, DeliveryOutcome outcome, quint16 sequence)
{
    const QByteArray plain = MakeFrame(unit, outcome);
    // A bad unit must give an empty result, not a prefix with no report behind it.
    if (plain.isEmpty())
        return plain;
    QByteArray frame;
    frame.reserve(SEQUENCED_FRAME_BYTES);
    frame.append(FRAME_START_0);
    frame.append(FRAME_START_1);
    frame.append(char(SEQUENCED_KIND));
    // High byte first: sequence 258 (0x0102) goes out as 01 02.
    frame.append(char(sequence >> BITS_PER_BYTE));
    frame.append(char(sequence & 0xFF));
    frame.append(plain);
    return frame;
}

QByteArrayView PlainPart(QByteArrayView frame)
{
    // The size is compared first, so frame[2] is not read from a shorter frame.
    if (frame.size() == SEQUENCED_FRAME_BYTES && quint8(frame[2]) == SEQUENCED_KIND)
        return frame.sliced(SEQUENCE_BYTES);
    return frame;
}

std::optional<Report> ParseFrame(QByteArrayView frame)
{
    if (frame.size() == SEQUENCED_FRAME_BYTES && frame[0] == FRAME_START_0 &&
        frame[1] == FRAME_START_1 && quint8(frame[2]) == SEQUENCED_KIND) {
        std::optional<Report> report = ParseFrame(frame.sliced(SEQUENCE_BYTES));
        if (report)
            report->sequence = quint16((quint8(frame[3]) << BITS_PER_BYTE) | quint8(frame[4]));
        return report;
    }
    const std::optional<UnitFrame::Content> content = UnitFrame::Parse(FRAME_KIND, frame);
    if (!content || !KnownOutcome(content->value))
        return std::nullopt;
    return Report{content->unit, DeliveryOutcome(content->value), std::nullopt};
}

ReplyVerdict CheckReply(QByteArrayView reply)
{
    // Length alone decides here, so even a wrong first byte counts as Incomplete until 8 bytes
    // have arrived.
    if (reply.size() < REPLY_BYTES)
        return ReplyVerdict::Incomplete;
    if (reply.size() > REPLY_BYTES || !reply.startsWith(REPLY_HEAD))
        return ReplyVerdict::Wrong;
    // The CRC covers the 6 bytes before it and arrives low byte first, unlike the sequence number:
    // 34 12 at the end reads as 0x1234.
    const quint16 crc = Crc16Modbus(reply.first(REPLY_HEAD.size()));
    const quint16 sent = quint16(quint8(reply[6]) | (quint8(reply[7]) << BITS_PER_BYTE));
    return crc == sent ? ReplyVerdict::Confirmed : ReplyVerdict::Wrong;
}

DeliveryOutcome OutcomeAtTimeout(QByteArrayView reply)
{
    // Has to come before CheckReply(), which calls an empty reply Incomplete and would make it a
    // WrongAnswer.
    if (reply.isEmpty())
        return DeliveryOutcome::NoAnswer;
    switch (CheckReply(reply)) {
    case ReplyVerdict::Confirmed:
        return DeliveryOutcome::Confirmed;
    case ReplyVerdict::Incomplete:
    case ReplyVerdict::Wrong:
        break;
    }
    return DeliveryOutcome::WrongAnswer;
}

} // namespace DeliveryReport
