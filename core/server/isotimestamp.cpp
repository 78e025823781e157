#include "server/isotimestamp.h"

namespace {
constexpr qint64 MS_PER_DAY = 24 * 3600 * 1000;
constexpr int DATE_PART = 11; // "yyyy-MM-ddT"
constexpr int TIME_PART = 12; // "HH:mm:ss.zzz"

void Digits(char* at, int value, int count)
{
    for (int k = count - 1; k >= 0; --k) {
        at[k] = char('0' + value % 10);
        value /= 10;
    }
}
} // namespace

QByteArray IsoTimestamp::text(const QDateTime& moment)
{
    if (!moment.isValid())
        return QByteArray();
    const int offset = moment.offsetFromUtc();
    const qint64 local = moment.toMSecsSinceEpoch() + qint64(offset) * 1000;
    const qint64 day = local >= 0 ? local / MS_PER_DAY : (local - MS_PER_DAY + 1) / MS_PER_DAY;
    if (day != m_day || offset != m_offset || moment.timeSpec() != m_spec) {
        const QByteArray whole = moment.toString(Qt::ISODateWithMs).toLatin1();
        // Years of four digits only: any other is written by Qt every time.
        const int year = moment.date().year();
        if (year < 1000 || year > 9999 || whole.size() < DATE_PART + TIME_PART ||
            whole.at(DATE_PART - 1) != 'T') {
            m_day = std::numeric_limits<qint64>::min();
            return whole;
        }
        m_day = day;
        m_offset = offset;
        m_spec = moment.timeSpec();
        m_date = whole.left(DATE_PART);
        m_suffix = whole.mid(DATE_PART + TIME_PART);
    }
    const int ms = int(local - day * MS_PER_DAY);
    QByteArray result;
    result.reserve(m_date.size() + TIME_PART + m_suffix.size());
    result += m_date;
    char time[TIME_PART] = {0, 0, ':', 0, 0, ':', 0, 0, '.', 0, 0, 0};
    Digits(time, ms / 3600000, 2);
    Digits(time + 3, ms / 60000 % 60, 2);
    Digits(time + 6, ms / 1000 % 60, 2);
    Digits(time + 9, ms % 1000, 3);
    result.append(time, TIME_PART);
    result += m_suffix;
    return result;
}
