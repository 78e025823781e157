#include "nameframe.h"

#include <QList>

static_assert(LinkFrame::NAMES_BODY_MAX ==
              (1 + ALARM_UNIT_COUNT) * (LinkFrame::NAME_BYTES_MAX + 1));

namespace {
constexpr int LENGTH_DIGIT = 0x80; // each length byte holds 7 bits
constexpr char END = '\0';

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}
} // namespace

namespace NameFrame {

QString Clean(const QString& name)
{
    QString kept;
    for (const QChar c : name)
        if (!IsControl(c))
            kept += c;
    kept = kept.trimmed();
    // Whole characters only: a cut surrogate pair would not be UTF-8.
    while (kept.toUtf8().size() > LinkFrame::NAME_BYTES_MAX) {
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
        kept = kept.trimmed();
    }
    return kept;
}

QByteArray Make(const Names& names)
{
    QByteArray body = Clean(names.terminal).toUtf8() + END;
    for (const QString& unit : names.units)
        body += Clean(unit).toUtf8() + END;
    QByteArray frame;
    frame.reserve(LinkFrame::NAMES_HEAD_BYTES + body.size());
    frame += char(LinkFrame::START_0);
    frame += char(LinkFrame::START_1);
    frame += char(LinkFrame::KIND_NAMES);
    frame += char(body.size() / LENGTH_DIGIT);
    frame += char(body.size() % LENGTH_DIGIT);
    return frame + body;
}

int FrameBytes(QByteArrayView start)
{
    if (start.size() < LinkFrame::HEADER_BYTES || quint8(start[0]) != LinkFrame::START_0 ||
        quint8(start[1]) != LinkFrame::START_1 || quint8(start[2]) != LinkFrame::KIND_NAMES)
        return 0;
    if (start.size() < LinkFrame::NAMES_HEAD_BYTES)
        return -1;
    const int high = quint8(start[3]);
    const int low = quint8(start[4]);
    if (high >= LENGTH_DIGIT || low >= LENGTH_DIGIT)
        return 0;
    const int body = high * LENGTH_DIGIT + low;
    if (body > LinkFrame::NAMES_BODY_MAX)
        return 0;
    return LinkFrame::NAMES_HEAD_BYTES + body;
}

std::optional<Names> Parse(QByteArrayView frame)
{
    if (FrameBytes(frame) != frame.size())
        return std::nullopt;
    const QByteArrayView body = frame.sliced(LinkFrame::NAMES_HEAD_BYTES);
    if (body.isEmpty() || body.back() != END)
        return std::nullopt;
    const QList<QByteArray> fields = body.chopped(1).toByteArray().split(END);
    if (fields.size() != 1 + ALARM_UNIT_COUNT)
        return std::nullopt;
    Names names;
    for (qsizetype k = 0; k < fields.size(); ++k) {
        const QString text = QString::fromUtf8(fields[k]);
        // Broken UTF-8 and anything Clean would change are refused, not repaired.
        if (text.toUtf8() != fields[k] || Clean(text) != text)
            return std::nullopt;
        if (k == 0)
            names.terminal = text;
        else
            names.units[size_t(k - 1)] = text;
    }
    return names;
}

} // namespace NameFrame
