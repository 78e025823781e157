#pragma once

#include <QString>

class QDateTime;

// Dates and times as the user's regional settings write them. Without regional settings (the
// C locale) the numeric form of the programs' home locale is used, so a date stays short.
QString RegionalShortDate(const QDateTime& moment);
// The short date, one blank, the long time: the terminal's start line.
QString RegionalDateLongTime(const QDateTime& moment);
// The short date, one blank, the time to the second: the server's connection times.
QString RegionalGeneralDateTime(const QDateTime& moment);
