#pragma once

#include <QByteArray>
#include <QDateTime>
#include <limits>

// A moment as the hub's JSON gives it, "2027-01-03T10:47:18.123+08:00" (what
// QDateTime::toString(Qt::ISODateWithMs) writes), with its date and offset kept from the last
// call: only the time of day is written anew for each command.
class IsoTimestamp
{
public:
    QByteArray text(const QDateTime& moment);

private:
    qint64 m_day = std::numeric_limits<qint64>::min(); // local days since the epoch
    int m_offset = 0;                                  // seconds east of UTC
    Qt::TimeSpec m_spec = Qt::LocalTime;
    QByteArray m_date;   // "2027-01-03T"
    QByteArray m_suffix; // "+08:00", "Z", ...
};
